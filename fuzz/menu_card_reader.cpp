// Reads arbitrary bytes as "menu_card.json"; a card that reads must write and read back equal.
#include <cstdlib>

#include "core/json/writer.hpp"
#include "core/records/menu_card.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto card = kdx::parse_menu_card({data, size});
  if (!card) return 0;
  kdx::JsonWriter w;
  kdx::serialize_menu_card(w, *card);
  const std::string text = std::move(w).take();
  const auto back = kdx::parse_menu_card({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!back || *back != *card) std::abort();
  return 0;
}
