#!/usr/bin/env bash
# The layers include downward only, and command files see the call interface,
# not the interpreter. Prints every include that breaks a rule; fails if any.
set -u
cd "$(dirname "$0")/.."
status=0
# rule <files…> -- <pattern of a forbidden include> -- <why>
check() {
    local why="$1" pattern="$2"
    shift 2
    local hits
    hits=$(grep -HnE "^#include ${pattern}" "$@" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$why:"
        echo "$hits"
        status=1
    fi
}
shopt -s globstar nullglob
core=(core/**/*.h core/**/*.cpp core/**/*.inc)
library=(library/**/*.h library/**/*.cpp)
gui=(gui/**/*.h gui/**/*.cpp)
host_commands=(host/*_commands.cpp)
algorithms=(library/text/jstring.* library/text/codec.* library/text/datetime.* library/text/wildcard.* library/text/perlre.* library/text/xml.*
            library/text/table_ops.* library/text/collate.* library/text/paths.* library/text/folders.*
            library/text/file_stream.* library/text/rc2.* host/filemix.* host/cipher.h host/cipher.cpp host/security.*
            library/media/pixels.h library/media/filters.* library/media/rotate.cpp library/media/resample.cpp
            library/media/notation.* library/media/canvas.* library/media/pictures.* library/media/plugins.*
            library/media/picture_file.* library/media/image_bytes.h library/media/bmp_file.cpp
            library/media/ico_file.cpp library/media/exe_icons.cpp library/media/mag_file.cpp
            library/media/png_file.cpp library/media/jpeg_file.cpp
            gui/dialog_answers.* gui/rtf_writer.* gui/window_messages.* gui/ini_text.*
            library/media/window_search.*)
check "core includes a layer above it" '"(library|gui|host|app)/' "${core[@]}"
check "the library includes a layer above it" '"(gui|host|app)/' "${library[@]}"
check "gui includes a layer above it" '"(host|app)/' "${gui[@]}"
check "a command file sees the interpreter" '"core/(interp|registry)\.h"' \
    "${library[@]}" "${gui[@]}" "${host_commands[@]}"
check "the registry or the call interface includes the interpreter" '"core/interp\.h"' \
    core/registry.* core/command.h core/backend.h core/host_services.h
check "an algorithm file sees commands" '"core/(interp|command|registry)\.h"' "${algorithms[@]}"
for f in core/**/*.* library/**/*.* gui/*.* gui/console/**/*.* host/**/*.* app/**/*.*; do
    if grep -qE '^#include <(wx|gtk|gdk)/' "$f"; then
        echo "a window-system header outside gui/wx: $f"
        status=1
    fi
done
exit $status
