# cmake -DOUTPUT=file.cpp -DHEADER=x/files.h -DNAMESPACE=ns -DFUNCTION=name -DFOLDER=dir
#       -DFILES="a.html;b.js" -P embed_files.cmake
# Writes a source file whose FUNCTION(name) answers each file's bytes and content type (a
# PageFile, declared in HEADER), so that a program carries the files it serves.
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${FOLDER}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(LENGTH "${hex}" hex_length)
  math(EXPR length "${hex_length} / 2")
  get_filename_component(extension "${name}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  set(type "${types_${extension}}")
  if(NOT type)
    message(FATAL_ERROR "embed_files: no content type for ${name}")
  endif()
  string(APPEND arrays "const unsigned char file${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "      {\"${name}\", {std::string_view(reinterpret_cast<const char*>(file${index}), ${length}), \"${type}\"}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_files.cmake from ${FOLDER}: edit those files, not this one.
#include \"${HEADER}\"

#include <map>

namespace ${NAMESPACE} {
namespace {

${arrays}
}  // namespace

std::optional<PageFile> ${FUNCTION}(std::string_view name) {
  static const std::map<std::string_view, PageFile> files = {
${entries}  };
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

}  // namespace ${NAMESPACE}
")
# Keeps the file's time when nothing changed, so that nothing is rebuilt.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
