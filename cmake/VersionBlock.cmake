# voxtrel_embed_version_block(target): gives an executable the version block
# that GetEXEVersionData reads back.
#
# The block is a VS_VERSIONINFO made from the project: company and product name,
# PROJECT_VERSION as the string and fixed versions, and the target's file name.
# ELF executables carry it in the section ".vsversion" (a generated source that
# builds the bytes at compile time); Windows executables get a VERSIONINFO resource.

set(VOXTREL_VERSION_BLOCK_DIR ${CMAKE_CURRENT_LIST_DIR})

# Escapes a value for a C or resource string literal.
function(_voxtrel_string_literal out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" " " value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(voxtrel_embed_version_block target)
    set(VB_TARGET ${target})
    foreach(part MAJOR MINOR PATCH TWEAK)
        set(VB_VERSION_${part} "${PROJECT_VERSION_${part}}")
        if(VB_VERSION_${part} STREQUAL "")
            set(VB_VERSION_${part} 0)
        endif()
    endforeach()

    set(description "${PROJECT_DESCRIPTION}")
    if(description STREQUAL "")
        set(description "${VOXTREL_PRODUCT_NAME}")
    endif()
    _voxtrel_string_literal(VB_COMPANY_NAME "${VOXTREL_COMPANY_NAME}")
    _voxtrel_string_literal(VB_PRODUCT_NAME "${VOXTREL_PRODUCT_NAME}")
    _voxtrel_string_literal(VB_FILE_DESCRIPTION "${description}")
    _voxtrel_string_literal(VB_VERSION "${PROJECT_VERSION}")
    _voxtrel_string_literal(VB_LEGAL_COPYRIGHT "Copyright (C) ${VOXTREL_COMPANY_NAME}")
    set(VB_INTERNAL_NAME "voxtrel")
    # The file name is known only at generation time.
    set(VB_ORIGINAL_FILE_NAME "$<TARGET_FILE_NAME:${target}>")

    if(WIN32)
        set(template ${VOXTREL_VERSION_BLOCK_DIR}/versionblock.rc.in)
        set(suffix rc)
    elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        set(template ${VOXTREL_VERSION_BLOCK_DIR}/versionblock.cpp.in)
        set(suffix cpp)
    else()
        message(FATAL_ERROR "voxtrel_embed_version_block: no way to embed a version block "
                            "in ${CMAKE_EXECUTABLE_FORMAT} executables")
    endif()

    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionblock.${suffix}.in)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionblock.${suffix})
    configure_file(${template} ${configured} @ONLY)
    file(GENERATE OUTPUT ${generated} INPUT ${configured})
    set_source_files_properties(${generated} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
    target_sources(${target} PRIVATE ${generated})
endfunction()
