// Reads arbitrary bytes as "meta/menu_art_approval.json" and holds a contact sheet against it.
#include "core/records/approval.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto approval = kdx::parse_menu_art_approval({data, size});
  if (!approval) return 0;
  (void)approval->approved_date();
  (void)kdx::check_contact_sheet(*approval, {data, size});
  return 0;
}
