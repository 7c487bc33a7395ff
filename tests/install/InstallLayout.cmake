# Installs the build into a staging folder under a prefix other than /usr and checks that each
# file lands where the system reads it: the udev rule below /usr/lib/udev/rules.d whatever the
# prefix, the programs below the prefix.
# cmake -DBUILD_DIR=... -DSTAGE=... -P InstallLayout.cmake
file(REMOVE_RECURSE ${STAGE})
set(prefix /opt/tavrel-test)
set(ENV{DESTDIR} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(expected /usr/lib/udev/rules.d/70-tavrel-cables.rules ${prefix}/bin/tavrel
        ${prefix}/bin/tavrel-cli)
    if(NOT EXISTS ${STAGE}${expected})
        message(FATAL_ERROR "cmake --install --prefix ${prefix} put no ${expected}")
    endif()
endforeach()
file(GLOB_RECURSE stray RELATIVE ${STAGE} ${STAGE}${prefix}/*udev*)
if(stray)
    message(FATAL_ERROR "a udev rule below the prefix, where udev never reads it: ${stray}")
endif()
file(REMOVE_RECURSE ${STAGE})
