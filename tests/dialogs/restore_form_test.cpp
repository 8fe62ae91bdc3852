/*
 * Builds the restore form from a choice's rows, changes the selection and accepts it; accepting
 * copies the selected row into the choice.
 */
#include "dialogs/restore_form.h"

#include <gtest/gtest.h>

namespace {

TEST(RestoreForm, TheNewestIsSelectedAndOnlyASelectionIsRestored) {
  ZEF_RestoreChoice choice;
  choice.rows = {u"newest", u"older", u"oldest"};
  choice.chosen = 7;  // no such row: the newest
  ZEF_RestoreForm form = ZEF_RestoreDialog_build(choice);
  EXPECT_EQ(form.selected, 0);
  EXPECT_TRUE(form.okEnabled());
  form.select(2);
  ASSERT_TRUE(ZEF_RestoreDialog_accept(form, choice));
  EXPECT_EQ(choice.chosen, 2);

  // With no row selected, accept returns false and leaves the earlier 2 in place.
  form.select(-1);
  EXPECT_FALSE(form.okEnabled());
  EXPECT_FALSE(ZEF_RestoreDialog_accept(form, choice));
  EXPECT_EQ(choice.chosen, 2);

  const ZEF_RestoreChoice none;
  EXPECT_FALSE(ZEF_RestoreDialog_build(none).okEnabled());
}

}  // namespace
