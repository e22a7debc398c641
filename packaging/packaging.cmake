# Installed as a Linux game: rpg and rpgtool in the binary folder, the demo
# game's data under the data folder and the standard programs under libexec
# (no programs under share); a game's own programs, installed apart, rpg
# joins with its data into one game directory when it plays. The install is
# relocatable: rpg finds them all from where it lies.
# Then what a desktop expects (manual pages, a desktop entry, icons,
# AppStream metainfo, bash completion, the copyright). The Debian packages
# are built from debian/ (dpkg-buildpackage), which splits this install.

# The name the desktop entry, the metainfo and the icons go by.
set(RPG_APP_ID org.example.rpg)
# rpg's own folder below the prefix, RPG_INSTALL_GAMESDIR, is set beside
# the other install folders (CMakeLists.txt).
# rpg finds the installed games from where it lies.
target_compile_definitions(rpgapp PRIVATE RPG_INSTALL_GAMESDIR="${RPG_INSTALL_GAMESDIR}"
  RPG_INSTALL_DATADIR="${CMAKE_INSTALL_DATADIR}" RPG_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}"
  RPG_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
# rpgtool check finds the standard programs from where rpgtool lies.
target_compile_definitions(rpgtoolcore PRIVATE RPG_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
  RPG_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}")
if(TARGET test_tools)
  target_compile_definitions(test_tools_code PRIVATE RPG_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
    RPG_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}")
endif()
# The window module's test lays rpg out as the install does.
if(TARGET test_app)
  add_dependencies(test_app rpg_desktop_entry packaging-files)
  target_compile_definitions(test_app_code PRIVATE RPG_APP_ID="${RPG_APP_ID}"
    RPG_DESKTOP_ENTRY="$<TARGET_FILE:rpg_desktop_entry>" RPG_INSTALL_GAMESDIR="${RPG_INSTALL_GAMESDIR}"
    RPG_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}" RPG_INSTALL_DATADIR="${CMAKE_INSTALL_DATADIR}"
    RPG_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}")
  if(TARGET rpg-window)
    add_dependencies(test_app rpg-window)
  endif()
  # Modules the window module's test refuses: one of another build, and a
  # library that is no module at all.
  add_library(rpg-window-other-build MODULE ${CMAKE_SOURCE_DIR}/tests/app/modules/other_build.cpp)
  target_include_directories(rpg-window-other-build PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(test_app rpg-window-other-build rpgpc_shared)
  target_compile_definitions(test_app_code PRIVATE
    RPG_OTHER_BUILD_MODULE="$<TARGET_FILE:rpg-window-other-build>"
    RPG_NOT_A_MODULE="$<TARGET_FILE:rpgpc_shared>")
endif()
set(RPG_GAMES_DATADIR ${CMAKE_INSTALL_DATADIR}/rpg/games)
set(RPG_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(RPG_PACKAGED ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS rpg RUNTIME DESTINATION ${RPG_INSTALL_GAMESDIR} COMPONENT game)
install(TARGETS rpgtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The window's module, in rpg's private folder of the library folder.
if(TARGET rpg-window)
  install(TARGETS rpg-window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/rpg COMPONENT game)
endif()
install(DIRECTORY ${RPG_DEMO_GAME}/ DESTINATION ${RPG_GAMES_DATADIR}/demo COMPONENT game
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE
  # What a play in the build's copy may have left: the record, the hand-off
  # file, unfinished new files.
  PATTERN temp.loc EXCLUDE PATTERN p1.nfo EXCLUDE PATTERN ".*" EXCLUDE)
# The kit's standard programs, which a game that has no program of a
# command's name runs (the demo game has none of its own): in rpg's private
# folder of libexec, where rpg finds them from where it lies.
install(TARGETS ${RPG_STANDARD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/rpg/programs
  COMPONENT game)

# The icon: the hero on the grass from the demo's tile sheet, drawn at the
# usual sizes when the sheet changes.
add_executable(rpg_icons ${RPG_PACKAGING}/icons.cpp)
target_link_libraries(rpg_icons PRIVATE PkgConfig::PNG)
set(icon_sheet ${CMAKE_SOURCE_DIR}/demo/game/map/rpg.pmp.png)
add_custom_command(OUTPUT ${RPG_PACKAGED}/icons.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RPG_PACKAGED}/icons
  COMMAND rpg_icons ${icon_sheet} ${RPG_PACKAGED}/icons ${RPG_APP_ID}
  COMMAND ${CMAKE_COMMAND} -E touch ${RPG_PACKAGED}/icons.stamp
  DEPENDS rpg_icons ${icon_sheet}
  COMMENT "Drawing the icons")

# Manual pages and the changelog compressed as Debian wants them (gzip -9n:
# no name, no time, the same bytes at every build).
set(packaged_gz "")
foreach(file ${RPG_PACKAGING}/rpg.6 ${RPG_PACKAGING}/rpgtool.1 ${CMAKE_SOURCE_DIR}/debian/changelog)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${RPG_PACKAGED}/${name}.gz
    COMMAND gzip -9nc ${file} > ${RPG_PACKAGED}/${name}.gz
    DEPENDS ${file})
  list(APPEND packaged_gz ${RPG_PACKAGED}/${name}.gz)
endforeach()

# The menu entry is named by the demo game's own name, which the build
# reads from its description (rpg when it gives none).
set(RPG_GAME_NAME "@RPG_GAME_NAME@")  # left for rpg_desktop_entry
configure_file(${RPG_PACKAGING}/rpg.desktop.in ${RPG_PACKAGED}/rpg.desktop.in @ONLY)
add_executable(rpg_desktop_entry ${CMAKE_SOURCE_DIR}/tools/desktop_entry.cpp)
target_link_libraries(rpg_desktop_entry PRIVATE rpgdescription)
add_custom_command(OUTPUT ${RPG_PACKAGED}/${RPG_APP_ID}.desktop
  COMMAND rpg_desktop_entry ${RPG_PACKAGED}/rpg.desktop.in ${CMAKE_SOURCE_DIR}/demo/game rpg
    ${RPG_PACKAGED}/${RPG_APP_ID}.desktop
  DEPENDS rpg_desktop_entry ${RPG_PACKAGED}/rpg.desktop.in ${RPG_DEMO_SOURCES}
  COMMENT "Naming the menu entry")
add_custom_target(packaging-files ALL DEPENDS ${RPG_PACKAGED}/icons.stamp ${packaged_gz}
  ${RPG_PACKAGED}/${RPG_APP_ID}.desktop)
configure_file(${RPG_PACKAGING}/rpg.metainfo.xml.in ${RPG_PACKAGED}/${RPG_APP_ID}.metainfo.xml @ONLY)

install(FILES ${RPG_PACKAGED}/rpg.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${RPG_PACKAGED}/rpgtool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT game)
install(FILES ${RPG_PACKAGED}/${RPG_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${RPG_PACKAGED}/${RPG_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(DIRECTORY ${RPG_PACKAGED}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
  COMPONENT game)
install(FILES ${RPG_PACKAGING}/completions/rpg ${RPG_PACKAGING}/completions/rpgtool
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${RPG_PACKAGED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
# The guides, for authors of an installed rpg (the new game's README
# points there).
file(GLOB RPG_GUIDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${RPG_GUIDES} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

# Everything the install takes, without the tests and benchmarks: what
# play.sh builds, so that cmake --install works after it.
add_custom_target(game)
add_dependencies(game rpg rpgtool demo-game rpgpc rpgpc_shared packaging-files
  ${RPG_STANDARD_PROGRAMS})
if(TARGET rpg-window)
  add_dependencies(game rpg-window)
endif()
