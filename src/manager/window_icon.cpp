/*
 * Decodes the embedded PNG icon to RGBA pixels and passes them to GLFW as one image, which GLFW
 * copies before returning.
 */
#include "manager/window_icon.hpp"

#include <GLFW/glfw3.h>

#include "app/app_icon.hpp"
#include "app/image_decode.hpp"

namespace kdx {

void set_window_icon(GLFWwindow* window) {
  auto icon = decode_image_rgba(app_icon_png());
  if (!icon) return;
  GLFWimage image{static_cast<int>(icon->width), static_cast<int>(icon->height), icon->pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}

}  // namespace kdx
