// The reeve's words about his wolf say where it is: on the continent as a new game makes it, the
// lane wolf, his store and the river shrine lie on the side of Mill Lane that his errand and its
// quest name, north being the world's +y, as the map and the compass show it.
#include "data/DialogueChoice.h"
#include "data/QuestDesc.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/PlayedWorldFixture.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const kj::Entity* findByTemplate(const char* name)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->m_name == name)
            return entry.value;
    return nullptr;
}

using ReeveWordsTest = kjtest::PlayedWorldTest;

TEST_F(ReeveWordsTest, TheWolfHisStoreAndTheShrineLieOnTheSideOfTheLaneHeNames)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    for (int i = 0; i < 10; ++i)
        world->update(1.0f / 30.0f);
    ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
    // A new game starts on the lane.
    const float lane = player().transform->position.y;

    const kj::Entity* reeve = findByTemplate("OakfordReeve");
    ASSERT_NE(reeve, nullptr);
    std::string words, quest;
    for (const kj::SharedPtr<DialogueChoice>& choice : reeve->getComponent<DialogueComponent>()->choices)
        if (choice && choice->addQuest && choice->addQuest->name == "The Lane Wolf") {
            for (const kj::String& text : choice->npcTexts)
                words += text.cStr();
            quest = choice->addQuest->description.cStr();
        }
    ASSERT_FALSE(words.empty()) << "the reeve gives the errand";
    for (const std::string& said : {words, quest}) {
        const bool north = said.find("north of") != std::string::npos;
        ASSERT_NE(north, said.find("south of") != std::string::npos) << "one side is named: " << said;
        for (const char* name : {"OakfordLaneWolf", "OakfordStoreDoor", "OakfordRiverShrine"}) {
            const kj::Entity* thing = findByTemplate(name);
            ASSERT_NE(thing, nullptr) << name;
            const float y = thing->getComponent<TransformComponent>()->position.y;
            EXPECT_EQ(y > lane, north) << name << " stands at y " << y << ", the lane at " << lane << "; said: "
                                       << said;
        }
    }
}

} // namespace
