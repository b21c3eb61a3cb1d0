# Makes WORK a fresh copy of the sample installation at INSTALL for one test to run in. What runs
# there writes its logs and saves beside the game's files, and other tests copy the installation
# at the same time, so nothing may run in the shared one. The two client programs are left out:
# no test starts them from its copy, and they are most of the installation's size. The player's
# files (user.dat, char.bin) come from the installation's fresh folder (tools/install/player_files.h):
# the build keeps a player's own in an installation that was played.
file(REMOVE_RECURSE ${WORK})
file(COPY ${INSTALL}/ DESTINATION ${WORK} REGEX "/game(\\.dll)?$" EXCLUDE)
file(GLOB fresh ${INSTALL}/fresh/*)
if(NOT fresh)
  message(FATAL_ERROR "${INSTALL}/fresh holds no player files")
endif()
# COPY_FILE writes them whatever their times: file(COPY) passes over a file of the same time.
foreach(f ${fresh})
  get_filename_component(name ${f} NAME)
  file(COPY_FILE ${f} ${WORK}/${name})
endforeach()
