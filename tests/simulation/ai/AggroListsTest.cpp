// Aggro lists: noting and aggroing entities, hit reports, pruning, the nearest aggroed enemy, the
// attack actions and flight.
#include "simulation/ai/AggroLists.h"

#include "../CombatSupport.h"

#include "support/EntitySupport.h"

namespace {

using kjtest::CombatTest;

// Fixture for the aggro rules. Most tests hand a rule components built on the stack. Entities are
// committed where a rule has to find one by its id or through the database, as with a defence
// point, a guard to prune or an enemy to measure.
class AggroLists : public CombatTest {
protected:
    // An entity of the next free id holding the component types, committed.
    kj::Entity* commit(std::initializer_list<uint32_t> typeIds)
    {
        // All components are added before the commit, so the entity enters the database complete.
        // Callers then change component values through the returned pointer.
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : typeIds)
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        return entity;
    }
    // Sets the id and the aggro flag and leaves timers, hit count and factions at their defaults.
    // A test that depends on one of those sets it itself.
    static AggroListItem item(int32_t id, bool aggroed = false)
    {
        AggroListItem i;
        i.entityId = id;
        i.isAggroedAt = aggroed;
        return i;
    }
    static std::vector<int32_t> ids(const AIControlComponent& ai)
    {
        std::vector<int32_t> out;
        for (const AggroListItem& i : ai.s.aggroList)
            out.push_back(i.entityId);
        return out;
    }
    int32_t nextId = 500;
};

// Sheep are not among the hostile bits, so attacker 9 counts as neutral. Its first hit makes an
// entry with a 6 s threat and no aggro. The second hit falls within that threat: it aggroes the
// entry, clears the timer and only then sets wasAttacked.
TEST_F(AggroLists, AFirstHitFromANeutralThreatensAndASecondAggroes)
{
    AIControlComponent ai;
    FactionComponent faction;
    faction.hostileFactionBits = bits({"Wolves"});
    GameSystems::reportHit(1, ai, faction, nullptr, nullptr, nullptr, nullptr, nullptr, 9, bits({"Sheep"}), false);
    ASSERT_EQ(ai.s.aggroList.count(), 1);
    EXPECT_FLOAT_EQ(ai.s.aggroList[0].threateningTimer, 6.0f);
    EXPECT_FALSE(ai.s.aggroList[0].isAggroedAt);
    EXPECT_FALSE(ai.s.wasAttacked);
    GameSystems::reportHit(1, ai, faction, nullptr, nullptr, nullptr, nullptr, nullptr, 9, bits({"Sheep"}), false);
    EXPECT_TRUE(ai.s.aggroList[0].isAggroedAt);
    EXPECT_FLOAT_EQ(ai.s.aggroList[0].threateningTimer, 0.0f);
    EXPECT_EQ(ai.s.aggroList[0].hitCount, 2);
    EXPECT_TRUE(ai.s.wasAttacked);
}

TEST_F(AggroLists, AHostileHitAggroesAtOnceAndAlertsTheDefencePoint)
{
    kj::Entity* point = commit({DefensePointComponent::s_typeId});
    DefensePointComponent& defense = *point->getComponent<DefensePointComponent>();
    defense.retaliatorCountIncrease = 4;
    AIControlComponent ai;
    // The AI names its defence point by id alone, so the point must already be committed for the
    // hit report to reach it.
    ai.s.masterEntity = point->m_id;
    FactionComponent faction;
    faction.hostileFactionBits = bits({"Wolves"});
    GameSystems::reportHit(1, ai, faction, nullptr, nullptr, nullptr, nullptr, nullptr, 9, bits({"Wolves"}), false);
    EXPECT_TRUE(ai.s.aggroList[0].isAggroedAt);
    EXPECT_TRUE(ai.s.wasAttacked);
    // The count rises by the point's own increase of 4, not by one per hit, and the attacker's id
    // becomes the retaliation target.
    EXPECT_EQ(defense.retaliatorCount, 4);
    EXPECT_EQ(defense.retaliationTargetId, 9);
    EXPECT_FLOAT_EQ(defense.retaliationStartTimer, 2.0f);
}

TEST_F(AggroLists, AggroMovesAnEntryToTheFrontAndAlertsOnce)
{
    AIControlComponent ai;
    ai.s.aggroList.append(item(1));
    ai.s.aggroList.append(item(2));
    AggroListItem third = item(3);
    // Hit count, timer and factions get values a fresh entry would not have. Finding them at the
    // front later proves that the entry was moved, not built anew from the arguments.
    third.hitCount = 2;
    third.threateningTimer = 0.5f;
    third.factions = bits({"Old"});
    ai.s.aggroList.append(third);
    LabelComponent label;
    label.alertDuration = 3.0f;
    EXPECT_TRUE(addToAggroList(ai, &label, nullptr, nullptr, nullptr, nullptr, 3, bits({"New"}), true));
    EXPECT_EQ(ids(ai), (std::vector<int32_t>{3, 1, 2}));
    // Taken after the call, because aggroing changes which entry sits at index 0.
    const AggroListItem& front = ai.s.aggroList[0];
    EXPECT_EQ(front.factions, bits({"Old"})) << "a found entry keeps its factions";
    EXPECT_EQ(front.hitCount, 2);
    EXPECT_FLOAT_EQ(front.threateningTimer, 0.5f);
    EXPECT_FLOAT_EQ(front.removalTimer, 2.0f);
    EXPECT_FLOAT_EQ(label.alertTimer, 3.0f);
    // Set back to zero so that a second alert would show as 3 again. The call also returns false
    // now, since the entry was aggroed before it.
    label.alertTimer = 0.0f;
    EXPECT_FALSE(addToAggroList(ai, &label, nullptr, nullptr, nullptr, nullptr, 3, bits({"New"}), true));
    EXPECT_FLOAT_EQ(label.alertTimer, 0.0f) << "already aggroed: no second alert";
}

TEST_F(AggroLists, NotingWithoutAggroKeepsTheOrderAndRenewsTheFront)
{
    AIControlComponent ai;
    ai.s.aggroList.append(item(1));
    ai.s.aggroList.append(item(2));
    // Entry 2 is the one noted, yet its 0.7 s stay as they are. The entry at the front, here 1, is
    // the one renewed to 2 s.
    ai.s.aggroList[1].removalTimer = 0.7f;
    EXPECT_FALSE(addToAggroList(ai, nullptr, nullptr, nullptr, nullptr, nullptr, 2, {}, false));
    EXPECT_EQ(ids(ai), (std::vector<int32_t>{1, 2}));
    EXPECT_FLOAT_EQ(ai.s.aggroList[0].removalTimer, 2.0f);
    EXPECT_FLOAT_EQ(ai.s.aggroList[1].removalTimer, 0.7f);
    // An id not yet in the list goes in at the front even without aggro, so the order becomes 4,
    // 1, 2.
    EXPECT_FALSE(addToAggroList(ai, nullptr, nullptr, nullptr, nullptr, nullptr, 4, {}, false));
    EXPECT_EQ(ids(ai), (std::vector<int32_t>{4, 1, 2}));
}

TEST_F(AggroLists, PruningDropsTheGoneTheDeadAndTheForgotten)
{
    // pruneAggroLists takes no list or AI as an argument, so the guard must be a committed entity
    // whose list it can come across in the database.
    kj::Entity* guard = commit({TransformComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                AIControlComponent::s_typeId, PhysicsComponent::s_typeId, AnimationComponent::s_typeId,
                                InstanceComponent::s_typeId, SightComponent::s_typeId});
    const int32_t alive = spawn("Dummy");
    const int32_t threatened = spawn("Dummy");
    const int32_t dead = spawn("Dummy");
    const int32_t forgotten = spawn("Dummy");
    get<HealthComponent>(dead)->healthDamageTaken = 100.0f;
    // The dead one is judged through the enemy view, which needs an instance.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    transaction.addComponent(kj::EntityDatabase::findEntity(dead), kjtest::makeComponent(InstanceComponent::s_typeId));
    transaction.commit();

    AIControlComponent& ai = *guard->getComponent<AIControlComponent>();
    // With a step of 0.5 s the first entry goes from 2.0 to 1.5 and stays. The threatened and the
    // forgotten entries both have 0.3 s left, which the step would use up, but a running threat
    // timer holds the removal timer still. So the forgotten one alone runs out.
    AggroListItem a = item(alive);
    a.removalTimer = 2.0f;
    AggroListItem t = item(threatened);
    t.threateningTimer = 3.0f;
    t.removalTimer = 0.3f;
    AggroListItem f = item(forgotten);
    f.removalTimer = 0.3f;
    // Ids -1 and 12345 belong to no entity. The dead, the unknown and the forgotten entries stand
    // in a row, so a removal that skipped the entry after it would leave one behind.
    for (const AggroListItem& i : {item(-1), a, t, item(dead), item(12345), f})
        ai.s.aggroList.append(i);
    pruneAggroLists(0.5f, *factory);
    EXPECT_EQ(ids(ai), (std::vector<int32_t>{alive, threatened}));
    EXPECT_FLOAT_EQ(ai.s.aggroList[0].removalTimer, 1.5f);
    EXPECT_FLOAT_EQ(ai.s.aggroList[1].removalTimer, 0.3f) << "threatened: the removal timer waits";
}

TEST_F(AggroLists, TheFirstAggroedEnemyInReachWinsNotTheNearest)
{
    kj::Entity* far = commit({TransformComponent::s_typeId, InstanceComponent::s_typeId});
    kj::Entity* near = commit({TransformComponent::s_typeId, InstanceComponent::s_typeId});
    far->getComponent<TransformComponent>()->position = {5, 0, 0};
    near->getComponent<TransformComponent>()->position = {3, 0, 0};
    kj::Array<AggroListItem> list;
    // The farther enemy is listed first. Both are within the reach of 10, so list order decides
    // and the enemy at 5 is returned, not the one at 3. The delta points from the searcher to the
    // enemy.
    list.append(item(far->m_id, true));
    list.append(item(near->m_id, true));
    TransformComponent own;
    InstanceComponent instance;
    float distance = 0.0f;
    kj::Vector3<float> delta;
    const EnemyViewCursor* found = findAggroedEnemy(list, own, instance, 10.0f, &delta, &distance);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entity, far);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FLOAT_EQ(delta.x, 5.0f);
    // With a reach of 2 nobody qualifies, but the distance is still written for each entry
    // measured. A caller must go by the returned pointer, not by the distance.
    EXPECT_EQ(findAggroedEnemy(list, own, instance, 2.0f, &delta, &distance), nullptr);
    EXPECT_FLOAT_EQ(distance, 3.0f) << "the last measured";

    TransformComponent a, b;
    b.position = {0, 0, 10};
    InstanceComponent box;
    // Three different half extents show which one counts. One box takes 3 off the distance of 10
    // and leaves 7, two leave 4. At the same spot the result would be -6 and is held at 0.
    box.aabb.halfExtents = {1, 3, 9};
    EXPECT_FLOAT_EQ(distanceBetweenEntities(a, &box, b, nullptr), 7.0f);
    EXPECT_FLOAT_EQ(distanceBetweenEntities(a, &box, b, &box), 4.0f);
    EXPECT_FLOAT_EQ(distanceBetweenEntities(a, &box, a, &box), 0.0f);
}

TEST_F(AggroLists, FleeingNeedsMeansToAttack)
{
    AIControlComponent ai;
    ai.s.aggroList.append(item(9, true));
    // Villagers are not in the flee bits set below, so the first three checks depend on the means
    // to attack alone.
    ai.s.aggroList[0].factions = bits({"Villager"});
    CharacterMotionComponent motion;
    motion.aggroed = true;
    FactionComponent faction;
    faction.fleeFromFactionBits = bits({"Wolves"});
    ActionComponent secondary;
    secondary.actions.emplace().name = "AttackSecondary";
    EXPECT_FALSE(evaluateFleeing(ai, motion, &faction, &secondary, nullptr, nullptr)) << "can attack, neutral enemy";
    ActionComponent none;
    none.actions.emplace().name = "Wave";
    EXPECT_TRUE(evaluateFleeing(ai, motion, &faction, &none, nullptr, nullptr)) << "no attack, no mage";
    MageComponent mage;
    // The same action list that led to flight above no longer does, because a mage component
    // counts as a means to attack.
    EXPECT_FALSE(evaluateFleeing(ai, motion, &faction, &none, nullptr, &mage));
    // Now the enemy is one to flee from, and an available attack no longer prevents flight. The
    // timer is zeroed first so that the range check sees a newly drawn value, from 1.5 up to but
    // not including 8.
    ai.s.aggroList[0].factions = bits({"Wolves"});
    motion.fleeingTimer = 0.0f;
    EXPECT_TRUE(evaluateFleeing(ai, motion, &faction, &secondary, nullptr, nullptr));
    EXPECT_GE(motion.fleeingTimer, 1.5f);
    EXPECT_LT(motion.fleeingTimer, 8.0f);
    EXPECT_FALSE(motion.isFleeJumpFinished);
    // The flee timer is still running from the call above and there is no attack, yet without
    // aggro the answer is no.
    motion.aggroed = false;
    EXPECT_FALSE(evaluateFleeing(ai, motion, &faction, &none, nullptr, nullptr));

    ActionComponent attacks;
    attacks.actions.emplace().name = "Wave";
    // This action has no name. It is found as the primary attack by its input, at index 1, while
    // the secondary attack is not found because neither action qualifies.
    ActionDesc& swing = attacks.actions.emplace();
    swing.input = InputConfigAction::UseRightHand;
    EXPECT_EQ(findPrimaryAttack(attacks, nullptr), &attacks.actions[1]);
    EXPECT_EQ(findSecondaryAttack(attacks), nullptr);
}

} // namespace
