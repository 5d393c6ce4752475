#pragma once
// What the window hands the per-frame update, what the update hands back, and the drawing steps it
// calls in order. The drawer is the screens' business; the update decides which steps run and with
// what.

#include <optional>
#include <string>
#include <vector>

#include "app/state/records.hpp"
#include "app/state/selections.hpp"
#include "app/texture.hpp"

namespace kdx {

struct ManagerApp;
struct ContactSheetView;

// The four keys the update acts on, each true when it was pressed in this frame. The window takes
// them out of the frame's input before any widget sees them, whether or not their action applies.
struct FrameKeys {
  bool open_pack = false;     // Ctrl+O (the platform's command modifier with O)
  bool escape = false;
  bool refresh = false;       // F5
  bool remove_stage = false;  // Delete
};

struct FrameInput {
  std::vector<DroppedFile> dropped;  // items dropped on the window in this frame
  FrameKeys keys;
};

struct FrameResult {
  bool repaint = false;      // draw another frame even without input (the catalog came in)
  bool repaint_now = false;  // draw the next frame at once: a job runs and has said nothing yet
};

// The file texts the About box shows.
struct AboutTexts {
  std::string settings_file;
  std::string logs_folder;
};

// The drawing steps of one frame, called by the update in this order; each panel's body draws from
// the application object it is given and may call its operations on a click.
class FrameDrawer {
 public:
  virtual ~FrameDrawer() = default;
  // Once per application object, before anything is drawn.
  virtual void setup_theme_and_fonts() = 0;
  virtual void draw_top_bar(ManagerApp& app) = 0;
  virtual void draw_game_folder_bar(ManagerApp& app) = 0;
  virtual void draw_right_rail(ManagerApp& app) = 0;
  // Only on the action preview, with a copy of its plan: a click may replace the screen it came from.
  virtual void draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan) = 0;
  virtual void draw_central_scroll(ManagerApp& app) = 0;
  // Only while the About box is open; its CLOSE button clears `about_open`.
  virtual void draw_about_modal(ManagerApp& app, const AboutTexts& texts) = 0;
  // Only while a contact sheet is open, with a copy of it and its texture (none when the image does
  // not decode). True when the user closed it.
  virtual bool draw_contact_sheet_modal(ManagerApp& app, const ContactSheetView& view,
                                        const std::optional<TextureHandle>& texture) = 0;
};

}  // namespace kdx
