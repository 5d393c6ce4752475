#include <fmt/format.h>

#include "app/app_icon.hpp"
#include "app/catalog_rows.hpp"
#include "app/image_decode.hpp"
#include "app/jobs/job_outcomes.hpp"
#include "app/state/manager_app.hpp"
#include "base/path_text.hpp"
#include "core/trust/catalog_data.hpp"

namespace kdx {

namespace {

// The game build this program's menu tables were last verified against.
constexpr std::string_view kLastVerifiedGameBuild = "26756580";

// Decodes one of the program's own images and uploads it; none (tried again next frame) when there
// is no uploader yet or the image does not decode.
std::optional<TextureHandle> upload_embedded_image(TextureUploader* uploader, std::span<const std::uint8_t> png,
                                                   std::string_view name, TextureFilter filter) {
  if (!uploader) return std::nullopt;
  auto image = decode_image_rgba(png);
  if (!image) return std::nullopt;
  TextureHandle texture = uploader->upload(name, image->width, image->height, image->pixels, filter);
  if (texture.id == 0) return std::nullopt;
  return texture;
}

void upload_embedded_images(ManagerApp& app) {
  if (!app.qr_texture)
    app.qr_texture = upload_embedded_image(app.services.textures, tip_qr_png(), "kdx_tipjar_qr", TextureFilter::Nearest);
  if (!app.icon_texture)
    app.icon_texture =
        upload_embedded_image(app.services.textures, app_icon_png(), "kdx_manager_app_icon", TextureFilter::Linear);
}

// The catalog download has ended (or its thread has gone): the rows are matched again.
void take_catalog_message(ManagerApp& app, FrameResult& result) {
  if (!app.versions_rx) return;
  auto polled = app.versions_rx->try_receive();
  if (std::holds_alternative<ChannelEmpty>(polled)) return;
  app.versions_rx.reset();
  if (std::holds_alternative<ChannelClosed>(polled)) return;
  apply_catalog_updates(app.state.stage_rows, app.settings, app.services);
  result.repaint = true;
}

std::optional<std::string> merge_notice(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return std::nullopt;
  std::string joined;
  for (const auto& warning : warnings) joined += (joined.empty() ? "" : " | ") + warning;
  return fmt::format("Foreign merge notice: {}", joined);
}

bool journal_pending(const ManagerApp& app) {
  auto manager = app.install_manager();
  std::error_code ec;
  return manager && std::filesystem::exists(std::filesystem::symlink_status(manager->journal_path(), ec));
}

// An install that failed after its journal began left the journal behind: the refresh then shows
// the recovery screen instead of a list that no longer matches ~mods.
void refresh_if_journal_pending(ManagerApp& app) {
  if (journal_pending(app)) app.refresh();
}

// The rejected-pack screen, or, when the failed install left its journal, the recovery screen with
// the reason of the rejection in the notice above it.
void show_rejected_pack(ManagerApp& app, JobOutcome::PackRejected rejected) {
  if (journal_pending(app)) {
    app.state.status_notice = fmt::format("Pack {} rejected: {}", rejected.file_name, rejected.message);
    app.refresh();
    return;
  }
  app.state.screen = Screen::BrokenPack{std::move(rejected.file_name), std::move(rejected.message), rejected.tampered};
}

// What the main thread does with a job's final outcome; the job has already ended.
void act_on_outcome(ManagerApp& app, JobOutcome outcome) {
  AppState& state = app.state;
  std::visit(
      [&](auto& done) {
        using Done = std::decay_t<decltype(done)>;
        if constexpr (std::is_same_v<Done, JobOutcome::Installed>) {
          state.result_banner = ResultBanner{std::move(done.banner_title), std::move(done.banner_text)};
          state.status_notice = merge_notice(done.merge_warnings);
          app.refresh();
          if (done.continue_queue) app.preview_next_queued_pack();
        } else if constexpr (std::is_same_v<Done, JobOutcome::Removed>) {
          state.result_banner = ResultBanner{
              "STAGE REMOVED & REGISTRY UPDATED \u2014 Safe to launch Assetto Corsa Rally!", removed_banner_text(done)};
          app.refresh();
        } else if constexpr (std::is_same_v<Done, JobOutcome::RegistryRebuilt>) {
          state.result_banner = ResultBanner{std::move(done.banner_title), std::move(done.banner_text)};
          state.status_notice = merge_notice(done.merge_warnings);
          app.refresh();
        } else if constexpr (std::is_same_v<Done, JobOutcome::LegacyConflict>) {
          app.show_legacy_conflict(std::move(done.pack_path), std::move(done.pack_label));
          refresh_if_journal_pending(app);
        } else if constexpr (std::is_same_v<Done, JobOutcome::GameBuildUnverified>) {
          app.pack_queue.clear();
          state.game_build_mismatch =
              GameBuildMismatch{state.game_build.value_or("unknown"), std::string(kLastVerifiedGameBuild)};
          state.screen = Screen::Stages{};
          refresh_if_journal_pending(app);
        } else if constexpr (std::is_same_v<Done, JobOutcome::PackRejected>) {
          app.pack_queue.clear();
          show_rejected_pack(app, std::move(done));
        } else {
          static_assert(std::is_same_v<Done, JobOutcome::Failed>);
          // The queued packs would meet the same failure.
          app.pack_queue.clear();
          state.status_notice = std::move(done.message);
          app.refresh();
        }
      },
      outcome);
}

// Takes every message waiting on the job channel, up to the final one.
void take_job_messages(ManagerApp& app, FrameResult& result) {
  while (app.operation_rx) {
    auto polled = app.operation_rx->try_receive();
    if (std::holds_alternative<ChannelEmpty>(polled)) {
      result.repaint_now = true;
      return;
    }
    if (std::holds_alternative<ChannelClosed>(polled)) {
      // The worker is gone without its outcome: the disk says what happened.
      app.operation_rx.reset();
      app.refresh();
      return;
    }
    JobMessage& message = std::get<JobMessage>(polled);
    if (auto* progress = std::get_if<JobMessage::Progress>(&message)) {
      app.state.screen = Screen::Working{std::move(progress->progress)};
      continue;
    }
    app.operation_rx.reset();
    act_on_outcome(app, std::move(std::get<JobMessage::Finished>(message).outcome));
  }
}

// Dropped files join the queue; the first is previewed unless a preview is already open.
void take_dropped_files(ManagerApp& app, std::span<const DroppedFile> dropped) {
  if (app.state.game_running || !app.state.game_root || app.job_running()) return;
  auto paths = collect_dropped_file_paths(dropped);
  if (paths.empty()) return;
  for (auto& path : paths) app.pack_queue.push_back(std::move(path));
  if (!std::holds_alternative<Screen::ActionPreview>(app.state.screen)) app.preview_next_queued_pack();
}

bool closes_with_escape(const Screen& screen) {
  return std::holds_alternative<Screen::ActionPreview>(screen) || std::holds_alternative<Screen::LegacyConflict>(screen) ||
         std::holds_alternative<Screen::BrokenPack>(screen);
}

void apply_keys(ManagerApp& app, const FrameKeys& keys) {
  AppState& state = app.state;
  const bool can_act = !state.game_running && !app.job_running();
  if (keys.open_pack && can_act && state.game_root) app.pick_pack_file();
  if (keys.escape) {
    if (app.contact_sheet)
      app.contact_sheet.reset();
    else if (state.about_open)
      state.about_open = false;
    else if (closes_with_escape(state.screen))
      app.close_preview();
  }
  if (keys.refresh && !app.job_running()) app.refresh();
  if (keys.remove_stage && can_act && state.selected_stage_id) app.prepare_remove_preview(*state.selected_stage_id);
}

AboutTexts about_texts(const ManagerApp& app) {
  if (app.render_only) return {"%APPDATA%\\Kestrelon\\settings.json", "%APPDATA%\\Kestrelon\\logs"};
  return {path_display_text(settings_path(app.services.data_dir)), path_display_text(logs_dir(app.services.data_dir))};
}

void draw_frame(ManagerApp& app, FrameDrawer& drawer) {
  drawer.draw_top_bar(app);
  drawer.draw_game_folder_bar(app);
  drawer.draw_right_rail(app);
  if (const auto* preview = std::get_if<Screen::ActionPreview>(&app.state.screen)) {
    // A copy: the footer's buttons replace the screen the plan lives in. Its image is shared.
    const ActionPlan plan = preview->plan;
    drawer.draw_action_footer_panel(app, plan);
  }
  drawer.draw_central_scroll(app);
  if (app.state.about_open) drawer.draw_about_modal(app, about_texts(app));
  if (app.contact_sheet) {
    const ContactSheetView view = *app.contact_sheet;
    const auto texture = app.load_stage_art_texture(view.texture_name, view.image_bytes);
    if (drawer.draw_contact_sheet_modal(app, view, texture)) app.contact_sheet.reset();
  }
}

}  // namespace

void ManagerApp::preview_next_queued_pack() {
  if (pack_queue.empty()) return;
  std::filesystem::path next = std::move(pack_queue.front());
  pack_queue.pop_front();
  prepare_pack_preview(std::move(next));
}

FrameResult ManagerApp::update(const FrameInput& input, FrameDrawer& drawer) {
  FrameResult result;
  if (!theme_installed) {
    drawer.setup_theme_and_fonts();
    theme_installed = true;
  }
  upload_embedded_images(*this);
  if (!render_only) {
    take_catalog_message(*this, result);
    take_job_messages(*this, result);
    take_dropped_files(*this, input.dropped);
    apply_keys(*this, input.keys);
  }
  draw_frame(*this, drawer);
  return result;
}

}  // namespace kdx
