// Captions: their phases over time, the dream tags, the sound after the wait, and the display
// messages' one phase per update.
#include "hud/Hud.h"
#include "hud/BossView.h"

#include "game/RegisteredView.h"
#include "game/SharedViews.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/sound/GameAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace {

// One row of the timing table. The first five times load a caption, the rest say how long it runs
// and what must then hold.
struct Timing {
    const char* name;
    float wait, fadeIn, show, fadeOut, linger;
    // The test makes at / 0.25 updates, so 7.25 means 29 of them. A value between two steps would
    // be rounded up to the next.
    float at;            // seconds after show, in steps of 0.25
    // Holds the eased value, not the linear one: 1.5 s into a 2 s fade-in is x = 0.75, and 3x² -
    // 2x³ gives 0.84375. That row's 1 s show is already over by then, yet the fade-in's value is
    // what counts.
    float opacity;       // expected
    // Opacity 0 does not mean the text is gone: with the default times it is still there at 7.0 s
    // and is cleared by the update after that, at 7.25 s.
    bool textLeft;       // the text is still there
};

// Every time is a multiple of 0.25 so the steps add up exactly.
const Timing kTimings[] = {
    {"defaults: half way into the fade-in", 0, 1, 6, 1, 0, 0.5f, 0.5f, true},
    {"defaults: shown", 0, 1, 6, 1, 0, 3.0f, 1.0f, true},
    {"defaults: the show time runs with the fade-in", 0, 1, 6, 1, 0, 6.5f, 0.5f, true},
    {"defaults: the fade-out just ended", 0, 1, 6, 1, 0, 7.0f, 0.0f, true},
    {"defaults: gone after the fade-out", 0, 1, 6, 1, 0, 7.25f, 0.0f, false},
    {"a wait shows nothing", 1, 1, 6, 1, 0, 0.5f, 0.0f, true},
    {"the fade-in starts after the wait", 1, 1, 6, 1, 0, 1.5f, 0.5f, true},
    {"the linger keeps the text", 0, 1, 6, 1, 1, 8.0f, 0.0f, true},
    {"the linger ends", 0, 1, 6, 1, 1, 8.25f, 0.0f, false},
    {"a short show fades out during the fade-in", 0, 2, 1, 1, 0, 1.5f, 0.84375f, true},
    {"and ends with the fade-in", 0, 2, 1, 1, 0, 2.25f, 0.0f, false},
};

// Serves both the table test and the plain TEST_F cases below. GetParam() works in the TEST_P
// alone; calling it from a TEST_F makes googletest abort.
class Captions : public testing::TestWithParam<Timing> {
protected:
    void SetUp() override { kj::EntityDatabase::clear(); }
    void TearDown() override { kj::EntityDatabase::shutdown(); }

    GameAudio m_audio;
    kj::Set<kj::String> m_flags;
};

TEST_P(Captions, PhasesRunByTheTimingTable)
{
    const Timing& t = GetParam();
    // The three durations go in before show(), which loads the countdowns from them. The wait and
    // the linger are countdowns themselves and are set once show() has run.
    HUDCaption caption;
    caption.fadeInDuration = t.fadeIn;
    caption.showDuration = t.show;
    caption.fadeOutDuration = t.fadeOut;
    caption.show("You sink.");
    caption.waitTime = t.wait;
    caption.waitAfterFadeOutTime = t.linger;
    for (float time = 0.0f; time < t.at; time += 0.25f)
        caption.update(0.25f, m_audio, m_flags);
    EXPECT_NEAR(caption.getOpacity(), t.opacity, 1e-5f);
    EXPECT_EQ(!caption.text.isEmpty(), t.textLeft);
}

// Googletest takes only letters, digits and underscores in a test name, so every other character
// becomes an underscore: "defaults: shown" ends up as "defaults__shown". Two rows that differ in
// punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Hud, Captions, testing::ValuesIn(kTimings), [](const testing::TestParamInfo<Timing>& param) {
    std::string name;
    // The cast matters because std::isalnum is undefined for a negative char.
    for (const char* c = param.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Time left over from one phase passes on to the next. Wait 1 s, show 6 s (the fade-in runs inside
// it) and fade-out 1 s make 8 s, so a single step of 100 s ends the caption. Display messages
// behave differently; see DisplayMessagesRunOnePhasePerUpdate.
TEST_F(Captions, OneLargeStepCarriesACaptionThroughEveryPhase)
{
    HUDCaption caption;
    caption.show("Dawn");
    caption.waitTime = 1.0f;
    caption.update(100.0f, m_audio, m_flags);
    EXPECT_TRUE(caption.text.isEmpty());
    EXPECT_FALSE(caption.isRunning());
}

TEST_F(Captions, NoTimeChangesNothingAndTheSoundWaitsForTheWait)
{
    HUDCaption caption;
    caption.show("Dawn");
    caption.sound = "NoSuchSound";
    caption.waitTime = 0.5f;
    // Steps of zero and below must leave the countdowns alone; subtracting a negative step would
    // lengthen the wait.
    caption.update(0.0f, m_audio, m_flags);
    caption.update(-1.0f, m_audio, m_flags);
    EXPECT_EQ(caption.waitTime, 0.5f);
    EXPECT_EQ(caption.fadeInTime, 1.0f);
    caption.update(0.25f, m_audio, m_flags);
    EXPECT_EQ(caption.sound, "NoSuchSound") << "still waiting";
    // The second quarter second brings the wait of 0.5 s down to zero, and the sound name is used
    // up in that same update.
    caption.update(0.25f, m_audio, m_flags);
    EXPECT_TRUE(caption.sound.isEmpty()) << "an unknown sound is cleared without an error";
}

TEST_F(Captions, ShowRestartsAndKeepsItsOwnText)
{
    HUDCaption caption;
    caption.show("Dusk");
    caption.tag = "<DREAM_TEXT>";
    // 6.5 s lies in the fade-out, after the 6 s show, so the show() that follows has spent
    // countdowns to reload.
    caption.update(6.5f, m_audio, m_flags);
    // The argument is the caption's own field, so show() must not clear or overwrite text before
    // it has taken the new value from it.
    caption.show(caption.text);
    EXPECT_EQ(caption.text, "Dusk");
    // show() drops the tag, which is why the other tests assign a tag after calling it.
    EXPECT_TRUE(caption.tag.isEmpty());
    EXPECT_EQ(caption.showTime, 6.0f);
    // A null text counts as an empty one.
    caption.show(static_cast<const char*>(nullptr));
    EXPECT_TRUE(caption.text.isEmpty());
}

// An empty expected value means the caption is no dream at all.
struct DreamCase {
    const char* text;
    const char* tag;
    bool playable;
    const char* expected;
};

// A tag that names a dream type wins over the text; any other tag, such as "EverythingDreams",
// leaves the decision to the text. The text match is case-sensitive and needs the full stop: "You
// dream." is a dream, "you dream." and "You dream" are not. The playable flag does not change the
// result for "You drown.", but shows in the one for "You dream deeper.".
TEST(HudDreamTags, ByTagThenByText)
{
    const DreamCase cases[] = {
        {"anything", "<DREAM_ENDING>", false, "<DREAM_ENDING>"},
        {"You dream.", "EverythingDreams", false, "<DREAM_TEXT>"},
        {"You drown.", "", true, "<DREAM_TEXT>"},
        {"You dream about a fish and a boat", "", false, "<DREAM_TEXT>"},
        {"You dream deeper.", "", true, "<DREAM_DEEPER_PLAYABLE>"},
        {"You have a nightmare.", "", false, "<DREAM_DEEPER_TEXT>"},
        {"you dream.", "", false, ""},
        {"You dream", "", false, ""},
        {"You float higher. ", "", false, ""},
    };
    for (const DreamCase& c : cases) {
        HUDCaption caption;
        caption.text = c.text;
        caption.tag = c.tag;
        EXPECT_EQ(getDreamTag(caption, c.playable), c.expected) << c.text;
    }
}

// Runs whole HUD updates against a small entity database. The views are globals that outlive a
// test, so SetUp registers just those without an index, and does so before a test creates its
// entities.
class HudWorld : public testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::hudView),
                                     static_cast<kj::EntityView*>(&shared::playerView),
                                     static_cast<kj::EntityView*>(&shared::displayMessageView),
                                     static_cast<kj::EntityView*>(&shared::interactionView),
                                     static_cast<kj::EntityView*>(&shared::transitionView),
                                     static_cast<kj::EntityView*>(&shared::cameraFollowView),
                                     static_cast<kj::EntityView*>(&bossView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
    }
    void TearDown() override { kj::EntityDatabase::shutdown(); }

    // Builds one entity and commits it at once. The components must come from new, as the AutoPtr
    // takes them over; the fold adds them in argument order. The entity is looked up after the
    // commit, so the caller gets the one the database holds. Ids must not repeat within a test.
    template <class... C>
    static kj::Entity* make(int32_t id, C*... components)
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(id, "Entity");
        (entity->addComponent(kj::AutoPtr<kj::ComponentBase>(components)), ...);
        kj::EntityDatabase::getTransaction().commit();
        return kj::EntityDatabase::findEntity(id);
    }
    // Takes id 2, so a test that calls this must leave that id free and can call it once.
    static PlayerControlComponent* makePlayer()
    {
        return make(2, new PlayerComponent(), new PlayerControlComponent(), new TransformComponent(),
                    new InteractionComponent())
            ->getComponent<PlayerControlComponent>();
    }

    // The HUD gets the fixture's members by reference. What it writes to the flags, the time of
    // day, the day and the tint therefore carries over to the next frame and can be checked after
    // the run.
    void run(HUD& hud, int frames, float dt = 0.25f)
    {
        for (int i = 0; i < frames; ++i)
            hud.update(dt, m_audio, m_flags, m_dissolved, m_timeOfDay, m_day, &m_tint);
    }

    GameAudio m_audio;
    kj::Set<kj::String> m_flags;
    // Keyed by the template name of an entity, not by its display name.
    kj::Hash<kj::String, bool, unsigned short> m_dissolved;
    float m_timeOfDay = 0.4f;
    int m_day = 3;
    kj::Maybe<kj::Color> m_tint;
};

// With steps of 0.3 s, the fade-in goes from 0.1 to -0.2 and stops there; the show needs two
// updates (0.2, then -0.1), the fade-out one, and a fifth update clears the text. Carrying the
// overshoot along would end the message sooner.
TEST_F(HudWorld, DisplayMessagesRunOnePhasePerUpdate)
{
    auto* m = make(5, new DisplayMessageComponent())->getComponent<DisplayMessageComponent>();
    m->message = "Found!";
    m->fadeInTime = 0.1f;
    m->showTime = 0.5f;
    m->fadeOutTime = 0.2f;
    updateDisplayMessages(0.3f);
    EXPECT_NEAR(m->fadeInTime, -0.2f, 1e-6f);
    EXPECT_EQ(m->showTime, 0.5f) << "no overshoot passes on";
    updateDisplayMessages(0.3f);
    updateDisplayMessages(0.3f);
    EXPECT_NEAR(m->showTime, -0.1f, 1e-6f);
    updateDisplayMessages(0.3f);
    EXPECT_EQ(m->message, "Found!");
    updateDisplayMessages(0.3f);
    EXPECT_TRUE(m->message.isEmpty());
    EXPECT_NEAR(m->age, 1.5f, 1e-5f);
}

// Entries move from the component's textSequence into the HUD's caption queue, one screen at a
// time. When the last screen is over, the end's flags, time of day and tint are applied and the
// requests are reset.
TEST_F(HudWorld, ATextSequencePlaysScreenByScreenAndItsEndSetsItsFlagsAndTime)
{
    auto* h = make(1, new HUDComponent())->getComponent<HUDComponent>();
    PlayerControlComponent* player = makePlayer();
    player->dreamType = "<DREAM_TEXT>";
    HUD hud;
    for (const char* text : {"First.", "Beside it.", "Second."}) {
        TextSequenceEntry& e = h->textSequence.emplace();
        e.text = text;
        e.duration = 1.0f;
        e.fadeIn = 0.5f;
        e.fadeOut = 0.5f;
    }
    // Joins this entry to the screen of the one before it, so three entries make two screens.
    h->textSequence[1].isOnSameScreen = true;
    h->textSequence[1].tag = "EverythingDreams";
    h->setFlagsAtTextSequenceEnd.append("SequenceSeen");
    h->setFlagsAtTextSequenceEnd.append("Known");
    // One of the end's flags is already set, so the end also has to cope with a flag that is
    // present.
    m_flags.insert(kj::String("Known"));
    // Zero is a real time of day here; a negative value is what stands for "no change".
    h->setTimeOfDayAtTextSequenceEnd = 0.0f;

    run(hud, 1);
    ASSERT_EQ(hud.captionQueue.count(), 2) << "the first screen holds two lines";
    EXPECT_EQ(hud.captionQueue[0].text, "First.");
    EXPECT_EQ(hud.captionQueue[1].tag, "EverythingDreams");
    EXPECT_EQ(hud.captionQueue[0].textSize, 28.0f);
    // Half a line of 28 up, so that two lines are centred as a column. A single line needs no
    // shift, hence the 0 further down.
    EXPECT_EQ(hud.captionQueueOffsetY, -14.0f);
    // The show time runs alongside the fade-in, so the entry's 1 s is lengthened by its 0.5 s
    // fade-in to keep the text fully visible for the whole second.
    EXPECT_EQ(hud.captionQueue[0].showDuration, 1.5f);
    EXPECT_EQ(h->textSequenceEntryIndex, 2);
    EXPECT_TRUE(hud.hasActiveCaption());

    run(hud, 8); // 0.5 fade-in + 1 shown + 0.5 fade-out
    ASSERT_EQ(hud.captionQueue.count(), 1) << "the next screen replaces the column";
    EXPECT_EQ(hud.captionQueue[0].text, "Second.");
    EXPECT_EQ(hud.captionQueueOffsetY, 0.0f);
    EXPECT_TRUE(m_flags.contains(kj::String("EverythingDreams"))) << "set by the tagged line's fade-in";
    EXPECT_FALSE(m_flags.contains(kj::String("SequenceSeen")));
    EXPECT_EQ(m_day, 3);

    run(hud, 8);
    EXPECT_FALSE(hud.hasActiveCaption());
    EXPECT_TRUE(m_flags.contains(kj::String("SequenceSeen")));
    // Emptying the list and putting the time back to -1 keeps the end from being applied again in
    // the next frame.
    EXPECT_TRUE(h->setFlagsAtTextSequenceEnd.isEmpty());
    EXPECT_EQ(m_timeOfDay, 0.0f) << "a time of 0 is set too";
    EXPECT_EQ(m_day, 4);
    ASSERT_TRUE(m_tint.hasValue());
    EXPECT_EQ(m_tint.value(), kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(h->setTimeOfDayAtTextSequenceEnd, -1.0f);
    EXPECT_TRUE(player->dreamType.isEmpty()) << "an awake player's dream ends with the sequence";

    run(hud, 4);
    EXPECT_EQ(m_day, 4) << "the end takes effect once";
}

// An end with flags but no text sequence still takes effect, and its negative time changes neither
// the clock, the day nor the tint.
TEST_F(HudWorld, NegativeEndTimeSetsNothingAndWaitsForTheFadeWait)
{
    auto* h = make(1, new HUDComponent())->getComponent<HUDComponent>();
    makePlayer();
    HUD hud;
    h->setTimeOfDayAtTextSequenceEnd = -0.5f;
    h->setFlagsAtTextSequenceEnd.append("Later");
    hud.screenWaitBeforeFadeOutTime = 1.0f;
    // The duration and the countdown are both set by hand, since no request loads them in this
    // test.
    hud.screenFadeOutTime = hud.screenFadeOutDuration = 1.0f;
    run(hud, 2);
    EXPECT_FALSE(m_flags.contains(kj::String("Later"))) << "the fade's wait holds the end back";
    EXPECT_EQ(hud.screenFadeOutTime, 1.0f) << "the fade waits too";
    run(hud, 3);
    EXPECT_TRUE(m_flags.contains(kj::String("Later")));
    EXPECT_EQ(m_timeOfDay, 0.4f);
    EXPECT_EQ(m_day, 3);
    EXPECT_FALSE(m_tint.hasValue());
    // Five frames make 1.25 s against a wait of 1 s, yet the fade has lost 0.5 s, two frames'
    // worth: the frame that brings the wait to zero already counts the fade down as well.
    EXPECT_EQ(hud.screenFadeOutTime, 0.5f);
}

// The caption is updated without a HUD and gets no player argument; it reaches the player through
// the entity database. An empty tag leaves the dream type as it is.
TEST_F(HudWorld, TheFadeInKeepsTheDreamTypeButAnEndingIsOnlyReplacedByAnEnding)
{
    PlayerControlComponent* player = makePlayer();
    struct Case {
        const char* before;
        const char* tag;
        const char* after;
    };
    const Case cases[] = {
        {"", "<DREAM_TEXT>", "<DREAM_TEXT>"},
        {"<DREAM_ENDING>", "<DREAM_TEXT>", "<DREAM_ENDING>"},
        {"<DREAM_ENDING>", "<DREAM_ENDING_B>", "<DREAM_ENDING_B>"},
        {"<DREAM_TEXT>", "", "<DREAM_TEXT>"},
    };
    for (const Case& c : cases) {
        player->dreamType = c.before;
        HUDCaption caption;
        caption.show("Quiet.");
        caption.tag = c.tag;
        caption.update(0.25f, m_audio, m_flags);
        caption.update(0.25f, m_audio, m_flags);
        EXPECT_STREQ(player->dreamType.cStr(), c.before) << "not yet in the last 0.7 s of the fade-in";
        // The 1 s fade-in has 1, 0.75 and 0.5 s left as the three updates begin, so this is the
        // first one to start below 0.7 s.
        caption.update(0.25f, m_audio, m_flags);
        EXPECT_STREQ(player->dreamType.cStr(), c.after) << c.before << " + " << c.tag;
    }
}

// The request stays set until a caption is there to be skipped. Serving it restarts the prompt's
// clock at 0, and that same frame already counts, which gives 0.25.
TEST_F(HudWorld, ASkipWaitsForAColumnAndItsPromptFadesOnceNothingIsShown)
{
    auto* h = make(1, new HUDComponent())->getComponent<HUDComponent>();
    HUD hud;
    h->isSkipButtonRequested = true;
    run(hud, 1);
    EXPECT_TRUE(h->isSkipButtonRequested) << "pending while no caption runs";
    EXPECT_EQ(hud.skipPromptTime, -0.75f) << "the stopped clock only creeps";

    HUDCaption& caption = hud.captionQueue.emplace();
    caption.show("Wait.");
    run(hud, 1);
    EXPECT_FALSE(h->isSkipButtonRequested);
    EXPECT_EQ(hud.skipPromptTime, 0.25f);
    hud.captionQueue.clear();
    run(hud, 2);
    EXPECT_EQ(hud.skipPromptTime, 3.95f) << "moved to its fade-out";
    run(hud, 1);
    // 3.95 plus a frame of 0.25 s would be 4.2; the clock is held at 4.
    EXPECT_EQ(hud.skipPromptTime, 4.0f);
}

TEST(HudTextSequence, DisplayDurationCountsLettersButSpacesAndPunctuation)
{
    TextSequenceEntry plain;
    plain.text = "Go on.xy"; // eight bytes, six counted
    plain.duration = 2.0f;
    plain.durationPerLetter = 0.1f;
    EXPECT_NEAR(getDisplayDuration(plain), 2.6f, 1e-6f);
    // A timeline entry lasts from normalAt to fadeOutAt, 4.5 - 1 = 3.5 s; its duration of 9 s
    // plays no part.
    TextSequenceEntry timeline;
    timeline.isTimeline = true;
    timeline.normalAt = 1.0f;
    timeline.fadeOutAt = 4.5f;
    timeline.duration = 9.0f;
    EXPECT_EQ(getDisplayDuration(timeline), 3.5f);
}

// The two captions differ in their fade-in alone: one still has all of it to go, the other has
// finished it.
TEST_F(HudWorld, TitleCaptionsFreezeInTheirFadeInWithoutATransition)
{
    HUD hud;
    hud.captions[0].show("Village");
    hud.captions[1].show("Noon");
    hud.captions[1].fadeInTime = 0.0f;
    run(hud, 1);
    EXPECT_EQ(hud.captions[0].fadeInTime, 1.0f) << "frozen while fading in";
    EXPECT_TRUE(hud.captions[1].text.isEmpty()) << "past its fade-in it ends";
    // The first frame ran with no transition entity at all; one at full intensity sets the frozen
    // fade-in going again.
    auto* transition = make(9, new ScreenTransitionComponent())->getComponent<ScreenTransitionComponent>();
    transition->masterIntensity = 1.0f;
    run(hud, 1);
    EXPECT_EQ(hud.captions[0].fadeInTime, 0.75f);
}

// A wait or a keep time alone does not make a request. Both stay on the component until a fade
// duration arrives, and are then loaded together with it.
TEST_F(HudWorld, AFadeRequestLoadsTheFadeAndAnEmptyOneStays)
{
    auto* h = make(1, new HUDComponent())->getComponent<HUDComponent>();
    HUD hud;
    h->waitBeforeFadeOutRequestDuration = 0.5f;
    h->fadeKeepRequestDuration = 2.0f;
    run(hud, 1);
    EXPECT_EQ(h->fadeKeepRequestDuration, 2.0f) << "no fade in or out: ignored";
    EXPECT_EQ(hud.screenFadeKeepTime, 0.0f);
    h->fadeOutRequestDuration = 1.0f;
    h->fadeInRequestDuration = 1.5f;
    run(hud, 1);
    // Still the full 0.5 s after a frame of 0.25 s: the frame that loads a fade does not count it
    // down yet.
    EXPECT_EQ(hud.screenWaitBeforeFadeOutTime, 0.5f);
    EXPECT_EQ(hud.screenFadeOutDuration, 1.0f);
    EXPECT_EQ(hud.screenFadeInTime, 1.5f);
    EXPECT_EQ(hud.screenFadeKeepTime, 2.0f);
    EXPECT_EQ(h->fadeOutRequestDuration, 0.0f);
    EXPECT_EQ(h->waitBeforeFadeOutRequestDuration, 0.0f);
}

} // namespace

namespace {

// Hands out a bare pointer that make() has to take over.
TransformComponent* placed(float x, float y, float z)
{
    auto* transform = new TransformComponent();
    transform->position = {x, y, z};
    return transform;
}

BossComponent* boss(float reach)
{
    auto* component = new BossComponent();
    component->maxDistanceToShowHUD = reach;
    return component;
}

} // namespace

// The distance ignores the height, and the reach itself still counts as inside. Offsets of 3 and 4
// give exactly 5 and show the boss; 3 and 4.1 give about 5.08 and do not. A reach of 0 still shows
// a boss on the same spot.
TEST_F(HudWorld, BossesShowWithinTheirReachOfTheFollowedEntityOnTheGroundPlane)
{
    // No HUD entity: the visibility runs all the same.
    auto* follow = new CameraFollowComponent();
    kj::Entity* followed = make(2, follow, placed(1.0f, 1.0f, 50.0f));
    struct Case {
        float x, y, z, reach;
        bool visible;
    };
    const Case cases[] = {
        {4.0f, 5.0f, -300.0f, 5.0f, true}, // 3-4-5 away on the ground, far below
        {4.0f, 5.1f, 0.0f, 5.0f, false},
        {1.0f, 1.0f, 0.0f, 0.0f, true},
        {31.0f, 1.0f, 0.0f, 100.0f, true},
        {31.0f, 1.0f, 0.0f, 29.9f, false},
    };
    std::vector<BossComponent*> bosses;
    int32_t id = 10;
    for (const Case& c : cases) {
        NameComponent* name = new NameComponent();
        name->name = "Boss";
        bosses.push_back(make(id++, boss(c.reach), placed(c.x, c.y, c.z), name)->getComponent<BossComponent>());
    }
    // Checked before the HUD runs: a boss missing from the view would not be updated, and the
    // comparison below would be reading its initial value.
    ASSERT_EQ(bossView.count(), int32_t(std::size(cases)));
    HUD hud;
    run(hud, 1);
    for (size_t i = 0; i < bosses.size(); ++i)
        EXPECT_EQ(bosses[i]->isVisible, cases[i].visible) << i;

    // Without a followed entity every boss keeps what it had.
    followed->getComponent<TransformComponent>()->position = {500.0f, 500.0f, 0.0f};
    // The followed entity has just been moved far away, so a new calculation would hide the
    // visible bosses. Unchanged values show that the check was skipped; enabling the component
    // again makes all five disappear.
    follow->isEnabled = false;
    run(hud, 1);
    for (size_t i = 0; i < bosses.size(); ++i)
        EXPECT_EQ(bosses[i]->isVisible, cases[i].visible) << i;
    follow->isEnabled = true;
    run(hud, 1);
    for (size_t i = 0; i < bosses.size(); ++i)
        EXPECT_FALSE(bosses[i]->isVisible) << i;
}

// "DISSOLVED" is added when the speaker's template name is in m_dissolved: both of the first two
// cases are called Ferryman, and only the second has a listed template. A nameInDialogue replaces
// the whole name, prefix included.
TEST_F(HudWorld, TheDialogueNameIsTheDisplayNameInUpperCase)
{
    m_dissolved.insert(kj::String("Ferryman-Dream"), true);
    struct Case {
        const char* templateName;
        const char* name;
        const char* nameInDialogue;
        bool named;
        const char* shown;
    };
    const Case cases[] = {
        {"Ferryman", "Ferryman", "", true, "FERRYMAN"},
        {"Ferryman-Dream", "Ferryman", "", true, "DISSOLVED FERRYMAN"},
        {"Ferryman-Dream", "Ferryman", "Old Sal", true, "OLD SAL"},
        {"Ferryman", "", "", false, ""},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto* h = make(id++, new HUDComponent())->getComponent<HUDComponent>();
        // A leftover text, so the last case proves that a speaker without a NameComponent clears
        // the line instead of leaving it alone.
        h->questDialogNameText = "BEFORE";
        kj::Entity* speaker = c.named ? make(id, new InteractionComponent(), placed(0, 0, 0), new PhysicsComponent(),
                                             new NameComponent())
                                      : make(id, new InteractionComponent(), placed(0, 0, 0), new PhysicsComponent());
        speaker->m_name = c.templateName;
        if (NameComponent* name = speaker->getComponent<NameComponent>()) {
            name->name = c.name;
            name->nameInDialogue = c.nameInDialogue;
        }
        // The speaker was made with the current id; the increment comes after its use here, so the
        // next case starts with a fresh one.
        h->questDialogFocusedEntity = id++;
        HUD hud;
        run(hud, 1);
        EXPECT_EQ(h->questDialogNameText, c.shown);
        kj::EntityDatabase::clear();
    }
}

// The recent health changes shown over an entity close to merging and then go: the list cannot
// grow without end.
TEST_F(HudWorld, HealthChangesStopMergingAndAreDropped)
{
    // The fixture does not register this view, so it has to be done before the entity with health
    // is created.
    registeredView(shared::healthView);
    auto* health = make(6, new HealthComponent(), new TransformComponent())->getComponent<HealthComponent>();
    health->recordHealthChange(-4.0f, {}, false, 1, false);
    HUD hud;
    run(hud, 1, 0.25f);
    ASSERT_EQ(health->lastHealthChanges.count(), 1);
    EXPECT_TRUE(health->lastHealthChanges[0].isAccumulating);
    EXPECT_EQ(health->lastHealthChanges[0].frameCount, 1);
    run(hud, 1, 0.25f);
    EXPECT_FALSE(health->lastHealthChanges[0].isAccumulating);
    health->recordHealthChange(-1.0f, {}, false, 1, false);
    ASSERT_EQ(health->lastHealthChanges.count(), 2) << "a closed entry takes no more";
    // The first entry is now 1.5 s old and gone, the second 1 s old and still listed. Two more
    // frames bring the second to 1.5 s as well, so the lifetime ends somewhere between the two.
    run(hud, 4, 0.25f);
    EXPECT_EQ(health->lastHealthChanges.count(), 1) << "the first is dropped after its time";
    run(hud, 2, 0.25f);
    EXPECT_TRUE(health->lastHealthChanges.isEmpty());
}

namespace {

// fadeInDuration is set before show(), which loads the countdown from it. A wait of 0 gives a
// caption that is already running.
HUDCaption waitingCaption(const char* text, float wait, float fadeIn)
{
    HUDCaption caption;
    caption.fadeInDuration = fadeIn;
    caption.show(text);
    caption.waitTime = wait;
    return caption;
}

// A press while a caption runs and another waits 3 s: the waiting one starts at once and fades in
// within a quarter second; one whose default fade-in is 0 starts with none left (not NaN).
TEST(HudCaptionSkip, TheNextWaitingCaptionStartsAtOnce)
{
    GameAudio audio;
    kj::Set<kj::String> flags;
    HUD hud;
    hud.captionQueue.append(waitingCaption("Running.", 0.0f, 1.0f));
    hud.captionQueue.append(waitingCaption("Waiting.", 3.0f, 1.0f));
    hud.captionQueue.append(waitingCaption("No fade.", 3.0f, 0.0f));
    hud.captionQueue.append(waitingCaption("Later.", 5.0f, 1.0f));
    // The shortest wait, 3 s, is taken off the waiting captions: both that wait 3 s start
    // together, and the one at 5 s is left with 2.
    hud.skipCaptions(audio, flags);
    const HUDCaption& next = hud.captionQueue[1];
    EXPECT_LE(next.waitTime, 0.0f);
    EXPECT_FLOAT_EQ(next.fadeInDuration, 0.25f);
    EXPECT_FLOAT_EQ(next.fadeInTime, 0.25f);
    const HUDCaption& plain = hud.captionQueue[2];
    EXPECT_EQ(plain.fadeInTime, 0.0f);
    // With a fade-in duration of 0, dividing the time left by the duration would be 0 / 0.
    EXPECT_FALSE(std::isnan(plain.getOpacity()));
    EXPECT_FLOAT_EQ(hud.captionQueue[3].waitTime, 2.0f) << "a later caption keeps its place";
    EXPECT_FLOAT_EQ(hud.captionQueue[3].fadeInDuration, 1.0f);
    // A caption with no fade-in ends: it runs out like any other.
    HUD alone;
    alone.captionQueue.append(waitingCaption("No fade.", 3.0f, 0.0f));
    alone.skipCaptions(audio, flags);
    // The limit of 200 updates, 20 s in all, makes a caption that does not end fail the test
    // instead of hanging it. A 6 s show and a 1 s fade-out fit well within it.
    for (int i = 0; i < 200 && alone.hasActiveCaption(); ++i)
        alone.captionQueue[0].update(0.1f, audio, flags);
    EXPECT_FALSE(alone.hasActiveCaption());
}

// With none waiting the running captions fade away within a quarter second.
TEST(HudCaptionSkip, WithNoneWaitingTheRunningOnesFadeAway)
{
    GameAudio audio;
    kj::Set<kj::String> flags;
    HUD hud;
    hud.captionQueue.append(waitingCaption("One.", 0.0f, 1.0f));
    hud.captionQueue.append(waitingCaption("Two.", 0.0f, 1.0f));
    // Less than the quarter second a skip allows, so this caption must keep its 0.1 s: the skip
    // shortens a fade-out but does not lengthen one.
    hud.captionQueue[1].fadeOutTime = 0.1f;
    hud.skipCaptions(audio, flags);
    for (const HUDCaption& caption : hud.captionQueue) {
        EXPECT_EQ(caption.fadeInTime, 0.0f);
        EXPECT_EQ(caption.showTime, 0.0f);
        EXPECT_EQ(caption.waitAfterFadeOutTime, 0.0f);
        EXPECT_LE(caption.fadeOutTime, 0.25f);
    }
    EXPECT_FLOAT_EQ(hud.captionQueue[1].fadeOutTime, 0.1f);
    // A step of 0.25 s covers the longest fade-out a skip can leave, so one update for each
    // caption is enough.
    hud.captionQueue[0].update(0.25f, audio, flags);
    hud.captionQueue[1].update(0.25f, audio, flags);
    EXPECT_FALSE(hud.hasActiveCaption());
}

} // namespace
