// The template packages built into the generator (see embed_templates.cmake).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace brondale {

struct EmbeddedTemplate {
  std::string_view name;  // the template's file name, "comp.vts"
  const unsigned char* bytes;
  size_t size;
};

// Every built-in template, in the order the build lists them. The bytes live
// as long as the program.
std::span<const EmbeddedTemplate> EmbeddedTemplates();

}  // namespace brondale
