/*
 * Turns RGBA pixels into OpenGL textures behind shared handles; the last handle dropped deletes
 * the texture. One switch for the process decides whether GL is called: while it is off, an upload
 * only returns a handle with the size filled in. Once it is on, uploads need a current GL context.
 */
#include "ui/widgets/texture.hpp"

#include <GL/gl.h>

namespace zarovadav2::ui::widgets {
namespace {

bool g_gpu = false;

}  // namespace

void set_gpu_textures(bool on) {
  g_gpu = on;
}

std::shared_ptr<app::ToolkitTexture> upload_texture(const preview::image::RgbaImage& image) {
  return upload_texture(image.pixels.data(), static_cast<int>(image.width),
                        static_cast<int>(image.height));
}

std::shared_ptr<app::ToolkitTexture> upload_texture(const std::uint8_t* pixels, int width,
                                                    int height, int row_pixels) {
  auto texture = std::make_shared<app::ToolkitTexture>();
  texture->width = width;
  texture->height = height;
  if (!g_gpu)
    return texture;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps; without this line
  // the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // For a tile 256 wide in a picture 1000 wide, a row length of 1000 makes GL step 4000 bytes per
  // row and read 256 pixels of each.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_pixels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // This setting stays in the context, so a later upload would otherwise step by this picture's
  // rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  texture->id = id;
  // Only the window thread drops texture handles, so the delete runs with the context current.
  return std::shared_ptr<app::ToolkitTexture>(new app::ToolkitTexture(*texture),
                                              [](app::ToolkitTexture* dead) {
                                                if (g_gpu && dead->id != 0)
                                                  glDeleteTextures(1, &dead->id);
                                                delete dead;
                                              });
}

}  // namespace zarovadav2::ui::widgets
