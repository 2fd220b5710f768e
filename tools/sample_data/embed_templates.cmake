# Run as a script (cmake -P) by the build: writes OUTPUT, a C++ source holding
# the bytes of each template named in TEMPLATES (a comma-separated list of
# file names in TEMPLATE_DIR), so the generator needs no template folder when
# it runs.
foreach(variable OUTPUT TEMPLATE_DIR TEMPLATES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_templates.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "," ";" names "${TEMPLATES}")
string(REPEAT "0x..," 16 line_of_bytes)

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS names)
  file(READ "${TEMPLATE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "template ${TEMPLATE_DIR}/${name} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes to a line (CMake's expressions have no counted repeats).
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(REGEX REPLACE "\n    $" "" bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconst unsigned char kTemplate${index}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND entries "      {\"${name}\", kTemplate${index}, sizeof kTemplate${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Written by tools/sample_data/embed_templates.cmake from the templates in
// tools/sample_data/templates; edit those, not this file.
#include \"embedded_templates.hpp\"

namespace brondale {
namespace {

${arrays}}  // namespace

std::span<const EmbeddedTemplate> EmbeddedTemplates() {
  static constexpr EmbeddedTemplate kTemplates[] = {
${entries}  };
  return kTemplates;
}

}  // namespace brondale
")
file(WRITE "${OUTPUT}" "${text}")
