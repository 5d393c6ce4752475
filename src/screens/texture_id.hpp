#pragma once
// ImGui carries a texture as an opaque pointer-sized value; the interface stores the texture
// handle's id in it, which the window (an OpenGL texture name) and the headless renderer (a key of
// its texture table) both resolve.

#include <cstdint>

#include <imgui.h>

#include "app/texture.hpp"

namespace kdx {

inline ImTextureID imgui_texture_id(std::uint64_t handle_id) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(handle_id));
}

inline ImTextureID imgui_texture_id(const TextureHandle& handle) { return imgui_texture_id(handle.id); }

inline std::uint64_t texture_handle_id(ImTextureID id) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id));
}

}  // namespace kdx
