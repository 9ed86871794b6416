# What `cmake --install` puts in place beside the console (installed by src/app/console):
# the host program when it is built, and the development service.
include(GNUInstallDirs)
foreach(program aidra-host aidra-devservice)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
