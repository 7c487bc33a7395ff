# Installs the build into a staging folder under a prefix other than /usr and checks that each
# file lands where the system reads it: the udev rule below /usr/lib/udev/rules.d whatever the
# prefix; the programs, tavrel-cli's manual page and its bash completion below the prefix.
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
        ${prefix}/bin/tavrel-cli ${prefix}/share/man/man1/tavrel-cli.1.gz
        ${prefix}/share/bash-completion/completions/tavrel-cli)
    if(NOT EXISTS ${STAGE}${expected})
        message(FATAL_ERROR "cmake --install --prefix ${prefix} put no ${expected}")
    endif()
endforeach()
file(GLOB_RECURSE stray RELATIVE ${STAGE} ${STAGE}${prefix}/*udev*)
if(stray)
    message(FATAL_ERROR "a udev rule below the prefix, where udev never reads it: ${stray}")
endif()
# The page and the completion installed are those the build made from the command facts.
foreach(made app/cli/tavrel-cli.1.gz:share/man/man1/tavrel-cli.1.gz
        app/cli/completion/tavrel-cli:share/bash-completion/completions/tavrel-cli)
    string(REPLACE ":" ";" pair ${made})
    list(GET pair 0 built)
    list(GET pair 1 installed)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD_DIR}/${built}
                            ${STAGE}${prefix}/${installed} RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "${prefix}/${installed} is not the build's ${built}")
    endif()
endforeach()
# The build programs that make them are not installed.
if(EXISTS ${STAGE}${prefix}/bin/tavrel-cli-pages)
    message(FATAL_ERROR "tavrel-cli-pages is installed; it is the build's own")
endif()
file(REMOVE_RECURSE ${STAGE})
