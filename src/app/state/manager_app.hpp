#pragma once

// The application object of the main window: the state it draws and what it keeps beside it.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/settings/settings.hpp"
#include "app/state/app_state.hpp"
#include "app/state/shared_bytes.hpp"
#include "app/texture.hpp"

namespace kdx {

// The open contact-sheet modal.
struct ContactSheetView {
  std::string texture_name;  // key of the image in `art_textures`
  std::string title;
  std::string caption;       // shown before the note on the embedded, verified image
  SharedBytes image_bytes;   // the contact-sheet image file (JPEG)
  bool operator==(const ContactSheetView&) const = default;
};

struct ManagerApp {
  AppState state;
  AppSettings settings;  // written whole after each change
  std::optional<TextureHandle> qr_texture;    // the support card's QR code, uploaded on first use
  std::optional<TextureHandle> icon_texture;  // the top bar's icon, uploaded on first use
  std::map<std::string, TextureHandle> art_textures;  // decoded stage images by key; never removed
  std::optional<ContactSheetView> contact_sheet;     // the contact-sheet modal while it is open
  std::deque<std::filesystem::path> pack_queue;       // stage packs waiting for their preview, oldest first
  bool theme_installed = false;  // theme and fonts are installed in the drawing context
  // Draws for the headless renderer: no channels, dropped files, keys, dialogs or outside effects.
  bool render_only = false;
};

}  // namespace kdx
