/*
 * Tests an intrusive, owning doubly linked list whose items inherit next and previous pointers
 * from Linked. push_back takes a unique_ptr, remove relinks the neighbours and hands the item back
 * unlinked, and destroying the list frees whatever it still holds. Each item's destructor counts
 * into a shared integer, which shows when each item was freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "simulation/record/OwnedList.h"

namespace {

struct Item : Linked<Item> {
  explicit Item(int v, int* destroyed = nullptr) : value(v), destroyedCount(destroyed) {}
  ~Item() {
    if (destroyedCount) ++*destroyedCount;
  }
  int value;
  int* destroyedCount;
};

std::vector<int> Values(const OwnedList<Item>& list) {
  std::vector<int> values;
  for (const Item& item : list) values.push_back(item.value);
  return values;
}

TEST(OwnedList, KeepsOrderUnlinksFromTheMiddleAndFreesWhatItHolds) {
  int destroyed = 0;
  {
    OwnedList<Item> list;
    for (int v = 1; v <= 4; ++v) list.push_back(std::make_unique<Item>(v, &destroyed));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));

    // remove returns ownership, so the second item stays alive until second leaves scope; that is
    // why the count is 2 and not 3 below.
    std::unique_ptr<Item> second = list.remove(list.front()->next);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.front()->next->previous, list.front());
    EXPECT_EQ(second->previous, nullptr);
    EXPECT_EQ(second->next, nullptr);

    list.remove(list.back()).reset();
    list.remove(list.front()).reset();
    EXPECT_EQ(Values(list), (std::vector<int>{3}));
    EXPECT_EQ(list.front(), list.back());
    EXPECT_EQ(destroyed, 2);

    // After the move the source is empty, so the remaining item is freed once, through moved.
    OwnedList<Item> moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Values(moved), (std::vector<int>{3}));
  }
  // Four destructions: two reset calls, second at scope end, and item 3 through moved.
  EXPECT_EQ(destroyed, 4);
}

TEST(OwnedList, ACopiedMemberStartsUnlinked) {
  OwnedList<Item> list;
  list.push_back(std::make_unique<Item>(1));
  list.push_back(std::make_unique<Item>(2));
  // Copying copies the value but not the links, so the copy belongs to no list.
  Item copy(*list.front());
  EXPECT_EQ(copy.value, 1);
  EXPECT_EQ(copy.next, nullptr);
  EXPECT_EQ(copy.previous, nullptr);
}

}  // namespace
