/*
 * Switches plan data between borrowed and owned bytes, dropping the other source and setting the
 * flag that tells readers which one holds.
 */
#include "package/update_plan.h"

#include <utility>

// The span must not point into owned_, whose buffer is freed before the span is stored.
void ZEF_PlanData::borrow(std::span<const std::uint8_t> bytes, bool scrambled) {
  std::vector<std::uint8_t>().swap(owned_);
  borrowed_ = bytes;
  scrambled_ = scrambled;
  rebuilt_ = false;
}

void ZEF_PlanData::adopt(std::vector<std::uint8_t> bytes) {
  borrowed_ = {};
  owned_ = std::move(bytes);
  scrambled_ = false;
  rebuilt_ = true;
}

void ZEF_PlanData::clear() {
  borrowed_ = {};
  std::vector<std::uint8_t>().swap(owned_);  // frees the buffer, not just its contents
  scrambled_ = false;
  rebuilt_ = false;
}

void ZEF_UpdatePlan_release(ZEF_UpdatePlan* plan) {
  if (plan == nullptr) return;
  if (plan->gps.rebuilt()) plan->gps.clear();
  if (plan->voice.rebuilt()) plan->voice.clear();
}
