# Runs at install time: writes the launcher and the menu entry, both naming
# the installed executable under the prefix given then.
set(VEVIR_INSTALL_EXE "${CMAKE_INSTALL_PREFIX}/${VEVIR_INSTALL_FOLDER}/VevirUrod")
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# The menu entry's Exec: the path quoted only when it holds a character the
# desktop entry format reserves. xdg-utils' own lookup (xdg-mime, xdg-open
# without a desktop environment) takes the first word as it stands, quotes
# and all, and passes over an entry whose program it then cannot find.
if(VEVIR_INSTALL_EXE MATCHES "[ \t\n\"'\\><~|&;$*?#()`=%]")
    string(REPLACE "\\" "\\\\" quoted "${VEVIR_INSTALL_EXE}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    set(VEVIR_INSTALL_EXEC "\"${quoted}\"")
else()
    set(VEVIR_INSTALL_EXEC "${VEVIR_INSTALL_EXE}")
endif()
configure_file(${VEVIR_SOURCE_DIR}/resources/vevir-urod.in ${root}/bin/vevir-urod @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${VEVIR_SOURCE_DIR}/resources/vevir-urod.desktop.in
    ${root}/share/applications/vevir-urod.desktop @ONLY)
message(STATUS "Installing: ${root}/bin/vevir-urod")
message(STATUS "Installing: ${root}/share/applications/vevir-urod.desktop")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${root}/bin/vevir-urod ${root}/share/applications/vevir-urod.desktop)
