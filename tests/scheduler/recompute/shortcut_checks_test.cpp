// What the checking build's comparisons of a shortcut with the long way see as the same.
#include "scheduler/recompute/shortcut_checks.h"

#include <gtest/gtest.h>

#include "model/resource.h"
#include "scheduler/tree/decision_point.h"

namespace {

TEST(ShortcutChecks, SeeWhatALaterReaderSeesAndNothingElse) {
  // Resources: a copy holds them in reverse, and copying it back leaves the list in order.
  ResourceList list, copy;
  list.add(new ConsumableResource("fuel", 10.0f, 0.0f));
  list.add(new NonConsumableResource("crane", 2.0f, 0.0f, 4.0f));
  copy.duplicate_list_into_this_and_copy_items(list, 1);
  EXPECT_TRUE(shortcut_check::same_as_copied_back(list, copy));
  EXPECT_FALSE(shortcut_check::same_resources(list, copy));
  ResourceList back;
  back.duplicate_list_into_this_and_copy_items(copy, 1);
  EXPECT_TRUE(shortcut_check::same_resources(list, back));
  list.get(0L)->state = 9.0f;
  EXPECT_FALSE(shortcut_check::same_as_copied_back(list, copy));
  list.get(0L)->state = 10.0f;
  list.get(1L)->number_of_time_units_resource_is_in_bad_state = 1.0f;
  EXPECT_FALSE(shortcut_check::same_as_copied_back(list, copy));

  // A tree: a value, a quality time or a lock changed is named; a mark alone is not a value,
  // and is given back.
  auto* root = new DecisionPoint;
  auto* child = new DecisionPoint;
  root->subs.add(child);
  const shortcut_check::TreeValues kept(root);
  EXPECT_EQ(kept.first_difference(), nullptr);
  child->working_change_counter = 7;
  EXPECT_EQ(kept.first_difference(), nullptr);
  EXPECT_EQ(kept.first_other_mark(), child);
  kept.give_back_marks();
  EXPECT_EQ(child->working_change_counter, 0);
  child->set_quality_time(5.0f);
  EXPECT_EQ(kept.first_difference(), child);
  child->set_quality_time(UNSET_TIME);
  root->working_values_are_locked = 1;
  EXPECT_EQ(kept.first_difference(), root);
  root->working_values_are_locked = 0;
  child->working_quality.replace_with(1.0f, 2.0f);
  EXPECT_EQ(kept.first_difference(), child);
  delete root;
  list.delete_list(1);
  copy.delete_list(1);
  back.delete_list(1);
}

}  // namespace
