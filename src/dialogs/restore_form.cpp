/*
 * Moves the selected row from choice to form and back, refusing when none is selected.
 */
#include "dialogs/restore_form.h"

ZEF_RestoreForm ZEF_RestoreDialog_build(const ZEF_RestoreChoice& choice) {
  ZEF_RestoreForm form;
  // Set before select(), which checks against it.
  form.rows = static_cast<int>(choice.rows.size());
  form.select(choice.chosen);
  if (!form.okEnabled()) form.select(0);
  return form;
}

bool ZEF_RestoreDialog_accept(const ZEF_RestoreForm& form, ZEF_RestoreChoice& choice) {
  if (!form.okEnabled()) return false;
  choice.chosen = form.selected;
  return true;
}
