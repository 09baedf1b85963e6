// The label pass's order and quotas, the change numbers of the value bar, the quick-slot layouts
// and the vitals panel's stack.
#include "hud/HudLabels.h"
#include "hud/HudPanels.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"

#include "engine/entity/EntityTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <tuple>
#include <vector>

namespace {

// Checks the HUD's calculations without drawing anything: rounding and flashing of value changes,
// the choice of labels, and the places of quick slots and vitals bars. The label functions form
// two steps: the projected labels are sorted, then places are handed out from the front of the
// list until the quotas are full, so the order decides which labels are dropped. The layout tests
// work out the expected positions from a 1280 by 720 window and a scale.
TEST(ValueBar, ChangeNumbersRoundHalvesUp)
{
    // Halves go towards the larger number, as floor(x + 0.5) does: 2.5 gives 3, but -2.5 gives
    // floor(-2.0) = -2. Not a number gives 0.
    const struct {
        float amount;
        int expected;
    } cases[] = {{-3.6f, -4}, {2.5f, 3},   {-2.5f, -2},
                 {0.4f, 0},   {-0.5f, 0}, {12.0f, 12},
                 // Past the integers: the nearest end, not an undefined conversion.
                 {1e30f, 2000000000}, {-1e30f, -2000000000}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(getChangeNumber(c.amount), c.expected) << c.amount;
}

TEST(ValueBar, TheIndicatorFlashesUpHoldsAndFades)
{
    // The samples fit a straight rise to 255 over 0.1, a hold until 0.4 and a straight fall over
    // another 0.1, so 0.05 and 0.45 both give 127.5. The one at 0.6 lies past the end, where the
    // value must stay at 0 and not go negative.
    const struct {
        float t, expected;
    } cases[] = {{0.0f, 0.0f}, {0.05f, 127.5f}, {0.2f, 255.0f}, {0.4f, 255.0f}, {0.45f, 127.5f}, {0.6f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(getChangeIndicatorGrey(c.t), c.expected, 0.5f) << c.t;
}

// Labels with cursors of their own; kind 'i' an item, 'c' a character, 'g' a giant.
class LabelPass : public ::testing::Test {
protected:
    // Builds one label with its cursor and returns the projected form, which points into the
    // fixture's deques and so must not outlive the test.
    ProjectedLabel add(char kind, float distance, bool focused = false, bool bold = false, float visibility = 1.0f)
    {
        LabelComponent& label = m_labels.emplace_back();
        label.isInBold = bold;
        label.visibility = visibility;
        shared::LabelViewCursor& cursor = m_cursors.emplace_back();
        cursor = shared::LabelViewCursor{};
        cursor.label = &label;
        // An item's cursor keeps a null characterMotion; that is the one thing that sets it apart
        // from a character here.
        if (kind != 'i') {
            CharacterMotionComponent& motion = m_motions.emplace_back();
            motion.isGiantCharacter = kind == 'g';
            cursor.characterMotion = &motion;
        }
        ProjectedLabel p;
        p.cursor = &cursor;
        p.distance = distance;
        p.isFocused = focused;
        p.isBold = bold;
        return p;
    }

    // Deques, because adding at the end leaves existing elements where they are. Cursors point at
    // labels and motions, and projected labels at cursors; a growing vector would leave those
    // pointers dangling.
    std::deque<LabelComponent> m_labels;
    std::deque<CharacterMotionComponent> m_motions;
    std::deque<shared::LabelViewCursor> m_cursors;
};

TEST_F(LabelPass, OrdersFocusedThenBoldThenNearestTheCentre)
{
    kj::Array<ProjectedLabel> labels;
    // Each rule has to beat the distance: the focused label is farthest at 500 and the bold one
    // next at 300, yet they come first and second.
    labels.append(add('i', 10.0f));
    labels.append(add('i', 300.0f, false, true));
    labels.append(add('i', 500.0f, true));
    labels.append(add('i', 5.0f));
    sortProjectedLabels(labels.data(), labels.count());
    EXPECT_TRUE(labels[0].isFocused) << "the focused label is drawn on top even far from the centre";
    EXPECT_TRUE(labels[1].cursor->label->isInBold);
    EXPECT_EQ(labels[2].distance, 5.0f);
    EXPECT_EQ(labels[3].distance, 10.0f);
}

TEST_F(LabelPass, SortsLongListsLikeAPlainSort)
{
    kj::Array<ProjectedLabel> labels;
    std::vector<float> distances;
    for (int i = 0; i < 200; ++i) {
        // 211 is prime and i stays below it, so the distances are scattered but no two are equal:
        // 0, 112, 13 and so on. Labels 0, 85 and 170 are both focused and bold.
        const float d = float((i * 7919) % 211);
        labels.append(add('i', d, i % 17 == 0, i % 5 == 0));
    }
    sortProjectedLabels(labels.data(), labels.count());
    for (int i = 1; i < labels.count(); ++i) {
        const ProjectedLabel &a = labels[i - 1], &b = labels[i];
        // False sorts before true, so the flags are negated to put focused and bold labels first.
        const auto key = [](const ProjectedLabel& p) {
            return std::make_tuple(!p.isFocused, !p.cursor->label->isInBold, p.distance);
        };
        EXPECT_LE(key(a), key(b)) << i;
    }
}

TEST_F(LabelPass, TakesFiveThingsOneGiantAndFiveCharacters)
{
    kj::Array<ProjectedLabel> sorted;
    for (int i = 0; i < 12; ++i)
        sorted.append(add('i', float(i)));
    EXPECT_EQ(selectProjectedLabels(sorted).count(), 5) << "twelve item labels give five";

    // The list is written in the order the selection expects. Giant 1 takes the giant's place and
    // giant 2 a character's, which leaves four for the characters at 3, 4, 5 and 6; the one at 7
    // is dropped. The item has visibility 0 and is left out although item places are free.
    kj::Array<ProjectedLabel> mixed;
    mixed.append(add('g', 1.0f));
    mixed.append(add('g', 2.0f));
    for (int i = 0; i < 5; ++i)
        mixed.append(add('c', 3.0f + float(i)));
    mixed.append(add('i', 9.0f, false, false, 0.0f));
    const kj::Array<ProjectedLabel> taken = selectProjectedLabels(mixed);
    // An ASSERT, since the lines below index up to 5.
    ASSERT_EQ(taken.count(), 6) << "the second giant takes one of the five character places; no unseen label";
    EXPECT_EQ(taken[0].distance, 1.0f);
    EXPECT_EQ(taken[1].distance, 2.0f);
    EXPECT_EQ(taken[5].distance, 6.0f) << "the last character finds no place";
}

TEST(QuickSlotBar, LaysOutACrossForThePadAndARowForTheMouse)
{
    const kj::Vector2<float> window(1280.0f, 720.0f);
    const QuickSlotLayout none = getQuickSlotLayout(window, 1.0f, 0, false);
    EXPECT_EQ(none.count, 1);
    EXPECT_FLOAT_EQ(none.slotSize, 250.0f) << "the weapon slot alone at the full size";

    const QuickSlotLayout five = getQuickSlotLayout(window, 1.0f, 5, true);
    EXPECT_EQ(five.count, 4) << "the weapon and the first three";
    // Slots shrink to share the full size. Four slots and three gaps of a tenth of a slot make 4.3
    // widths, so w is about 58.1; the cross uses this width although it is only three slots wide.
    const float w = 250.0f / 4.3f;
    EXPECT_FLOAT_EQ(five.slotSize, w);
    // The cross reaches 1.5 slots from its centre, so this centre puts its left and lower arms
    // right at the window margins. Y grows downwards.
    const kj::Vector2<float> c(1280.0f * 0.014999986f + 1.5f * w, 720.0f * 0.985f - 1.5f * w);
    EXPECT_FLOAT_EQ(five.crossCentre.x, c.x);
    EXPECT_FLOAT_EQ(five.crossCentre.y, c.y);
    const float cross[4][2] = {{-w, 0}, {0, -w}, {w, 0}, {0, w}}; // left, up, right, down
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(five.centres[k].x, c.x + cross[k][0]) << k;
        EXPECT_FLOAT_EQ(five.centres[k].y, c.y + cross[k][1]) << k;
    }

    const QuickSlotLayout row = getQuickSlotLayout(window, 1.0f, 2, false);
    // Two quick slots and the weapon make three slots and two gaps, 3.2 widths, so v = 78.125. The
    // centres are 1.1 * v = 85.9 apart, starting at 25.6 + 39.1 = 64.7.
    const float v = 250.0f / 3.2f;
    for (int k = 0; k < row.count; ++k) {
        EXPECT_FLOAT_EQ(row.centres[k].x, 25.6f + v / 2 + 1.1f * float(k) * v) << k;
        EXPECT_FLOAT_EQ(row.centres[k].y, 21.6f + v / 2 + 44.0f) << k;
    }
}

TEST(QuickSlotBar, TheWeaponSlotShowsTheRightHandElseAnItemThatWastesIt)
{
    kj::EntityTemplateLibrary templates;
    kj::AutoPtr<kj::EntityTemplate> spear(new kj::EntityTemplate("Spear"));
    kj::EntityTemplate::ComponentEntry entry;
    ItemComponent* item = new ItemComponent();
    // The spear names the right hand as a slot it uses up, wherever it is held.
    item->wastedSlots = kj::makeShared<kj::Array<kj::String>>();
    item->wastedSlots->append(kj::String("Weapon_R"));
    // The entry takes ownership here; the raw pointer was needed to fill in the item first.
    entry.prototype = kj::AutoPtr<kj::ComponentBase>(item);
    entry.type = entry.prototype->getType();
    spear->addComponent(entry);
    templates.add(std::move(spear));

    InventoryComponent inventory;
    EXPECT_EQ(findWeaponSlotItem(inventory, templates), nullptr);
    EquipOp& left = inventory.baselineOps.emplace();
    left.slotName = "Weapon_L";
    left.item = kj::makeShared<PersistentEntityData>();
    left.item->templateName = "Spear";
    // The slot itself is empty, so the search looks up the held item's template and finds the
    // right hand among its wasted slots.
    EXPECT_EQ(findWeaponSlotItem(inventory, templates), left.item.get()) << "held left, wasting the right hand";
    EquipOp& right = inventory.baselineOps.emplace();
    right.slotName = "Weapon_R";
    right.item = kj::makeShared<PersistentEntityData>();
    // The library has no Sword template, so an item really held in the right hand must win without
    // one, and over the spear added before it.
    right.item->templateName = "Sword";
    EXPECT_EQ(findWeaponSlotItem(inventory, templates), right.item.get());
}

TEST(VitalsPanel, BarsStackDownCloserThanTheirHeight)
{
    // At scale 1 a bar is 250 by 20 and the step is 20 - 3 * 2.16 = 13.52, so bar 2 is centred at
    // 31.6 + 27.04 = 58.64. At scale 0.1 the step would be 2 - 6.48 = -4.48; it is held at 0, and
    // bar 2 lies where bar 0 does.
    const kj::Vector2<float> window(1280.0f, 720.0f);
    const struct {
        float s;
        int index;
        float x, y;
    } cases[] = {
        {1.0f, 0, 25.6f + 125.0f, 21.6f + 10.0f},
        {1.0f, 1, 25.6f + 125.0f, 21.6f + 10.0f + (20.0f - 3 * 2.16f)},
        {1.0f, 2, 25.6f + 125.0f, 21.6f + 10.0f + 2 * (20.0f - 3 * 2.16f)},
        // So small that the step would be negative: the bars lie on one another.
        {0.1f, 2, 25.6f + 12.5f, 21.6f + 1.0f},
    };
    for (const auto& c : cases) {
        const kj::Vector2<float> p = getVitalsBarPosition(window, c.s, c.index);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.s << " " << c.index;
        EXPECT_NEAR(p.y, c.y, 1e-4f) << c.s << " " << c.index;
    }
}

} // namespace
