/*
 * Pins down a short-lived list of map positions on a fake clock. Positions within three units on
 * both axes count as one item, so a lookup may answer with a stored neighbour. Queries such as
 * has, newest and size leave out what has reached its lifetime, while items shows the raw list;
 * the tests read both to tell an expired item from a removed one.
 */
#include "bot/harvest/remembered.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/fake_clock.hpp"

namespace zelto::bot {
namespace {

using testing::FakeClock;
constexpr double kForever = std::numeric_limits<double>::infinity();

TEST(Remembered, NearnessIsAnInclusiveSevenBySevenSquare) {
    FakeClock clock;
    Remembered m(60, clock);
    m.add({100, 200});
    m.add({103, 197});  // covered: nothing added
    ASSERT_EQ(m.items().size(), 1u);
    EXPECT_TRUE(m.has({103, 203}));
    EXPECT_TRUE(m.has({97, 197}));
    EXPECT_FALSE(m.has({104, 200}));
    EXPECT_FALSE(m.has({100, 196}));
    EXPECT_EQ(m.find({102, 199}), (MapPos{100, 200}));
    EXPECT_EQ(m.find({110, 200}), std::nullopt);
}

TEST(Remembered, AgeEqualToLifetimeIsExpired) {
    FakeClock clock(0.0);
    Remembered m(60, clock);
    m.add({1, 1});
    clock.advance(59.9);
    EXPECT_TRUE(m.has({1, 1}));
    clock.advance(0.1);
    EXPECT_FALSE(m.has({1, 1}));
    EXPECT_EQ(m.size(), 0u);
}

TEST(Remembered, AddNeverExtendsALife) {
    FakeClock clock(0.0);
    Remembered m(60, clock);
    m.add({5, 5});
    clock.advance(40);
    m.add({6, 6});
    // At 60 s the first item is exactly 60 s old. Had the covered add at 40 s been stored, or had
    // it renewed the first item, (5, 5) would still be found here.
    clock.advance(20);
    EXPECT_FALSE(m.has({5, 5}));
    EXPECT_EQ(m.newest(), std::nullopt);
}

TEST(Remembered, RemoveDropsEveryCoveredItemAndPrunesNothingElse) {
    FakeClock clock(0.0);
    Remembered m(60, clock);
    m.add({100, 200});
    m.add({110, 200});
    clock.advance(1);
    m.add({200, 200});
    // x = 105 lies 5 away from both 100 and 110, beyond the reach of 3, so nothing goes.
    m.remove({105, 200});
    EXPECT_EQ(m.items().size(), 3u);
    m.remove({103, 200});
    ASSERT_EQ(m.items().size(), 2u);
    EXPECT_EQ(m.items()[0].x, 110);
    // Expired items that do not match stay until the next query prunes.
    clock.advance(59.5);
    // At 60.5 s the item at x = 110 has expired, yet remove leaves it in the raw list; size then
    // leaves it out.
    m.remove({200, 200});
    ASSERT_EQ(m.items().size(), 1u);
    EXPECT_EQ(m.size(), 0u);
}

TEST(Remembered, NewestIsTheLastAddedLiveItem) {
    FakeClock clock;
    Remembered m(kForever, clock);
    EXPECT_EQ(m.newest(), std::nullopt);
    m.add({10, 10});
    m.add({50, 50});
    EXPECT_EQ(m.newest(), (MapPos{50, 50}));
    m.remove({50, 50});
    EXPECT_EQ(m.newest(), (MapPos{10, 10}));
    clock.advance(1e9);
    EXPECT_EQ(m.size(), 1u);
}

TEST(Remembered, ZeroLifetimeForgetsAtTheNextQuery) {
    FakeClock clock;
    Remembered m(0, clock);
    m.add({1, 1});
    EXPECT_FALSE(m.has({1, 1}));
}

TEST(Remembered, NewLifetimeAppliesToOldItems) {
    FakeClock clock(0.0);
    Remembered m(kForever, clock);
    m.add({1, 1});
    clock.advance(100);
    m.set_ttl_s(60);
    EXPECT_FALSE(m.has({1, 1}));
}

TEST(Remembered, AliveCopiesWithoutPruning) {
    FakeClock clock(0.0);
    Remembered m(60, clock);
    m.add({1, 1});
    clock.advance(30);
    m.add({20, 20});
    // At 70 s the first item would be 70 s old and the second 40 s. The clock itself still stands
    // at 30, so both stay stored.
    const auto later = m.alive(70.0);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].x, 20);
    EXPECT_EQ(m.items().size(), 2u);
}

}  // namespace
}  // namespace zelto::bot
