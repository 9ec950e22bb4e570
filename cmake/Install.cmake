# Installation of the programs. Each program's CMakeLists calls
#   vortrel_install_program(<target> NAME <shown name> COMMENT <one line>
#                           UI <library> [ICON <file.svg>] [NO_FILE_ARGUMENT])
# which installs the program into bin/ (data files it keeps beside itself are
# installed by the folder that builds them), a desktop
# entry into share/applications/ and its icon into the hicolor theme (scalable).
# The icon defaults to <target>.svg in the calling folder. The same drawing is
# compiled into the program's window library (UI) as the resource
# ":/icons/<target>.svg", which ProgramIcon() (lib/common/ui) draws: the
# program's windows carry the icon its desktop entry shows. The entry hands
# the program the file it is asked to open (%f) unless NO_FILE_ARGUMENT: a
# program that takes no file on its command line is started without one. The target
# "programs" (made by vortrel_programs_target at the end of the top-level
# list) builds every program so registered and what it depends on, and
# nothing else: what scripts/install and scripts/demo build.
include(GNUInstallDirs)

function(vortrel_install_program target)
  cmake_parse_arguments(P "NO_FILE_ARGUMENT" "NAME;COMMENT;ICON;UI" "" ${ARGN})
  if(NOT P_ICON)
    set(P_ICON ${CMAKE_CURRENT_SOURCE_DIR}/${target}.svg)
  endif()
  set_source_files_properties(${P_ICON} PROPERTIES QT_RESOURCE_ALIAS ${target}.svg)
  qt_add_resources(${P_UI} ${target}_icon PREFIX /icons FILES ${P_ICON})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY VORTREL_PROGRAMS ${target})
  # The entry starts the program by its full installed path (the prefix is
  # known only when installing: `cmake --install --prefix` may change it).
  set(VORTREL_DESKTOP_PROGRAM ${target})
  set(VORTREL_DESKTOP_NAME "${P_NAME}")
  set(VORTREL_DESKTOP_COMMENT "${P_COMMENT}")
  if(P_NO_FILE_ARGUMENT)
    set(VORTREL_DESKTOP_ARGUMENT "")
  else()
    set(VORTREL_DESKTOP_ARGUMENT " %f")
  endif()
  set(BINDIR "@BINDIR@") # kept for the install step
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}.desktop.in)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.desktop.in ${entry} @ONLY)
  set(applications ${CMAKE_INSTALL_DATADIR}/applications)
  set(bindir ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    file(READ \"${entry}\" text)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${bindir}\" text \"\${text}\")
    set(target_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${applications}/${target}.desktop\")
    message(STATUS \"Installing: \${target_file}\")
    file(WRITE \"\${target_file}\" \"\${text}\")
  ")
  install(FILES ${P_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${target}.svg)
endfunction()

function(vortrel_programs_target)
  get_property(programs GLOBAL PROPERTY VORTREL_PROGRAMS)
  add_custom_target(programs)
  if(programs)
    add_dependencies(programs ${programs})
  endif()
endfunction()
