# lv_sources(TARGET dir) adds every .cpp of the calling folder (not of its subfolders)
# to TARGET; a folder with subfolders lists them itself.
function(lv_sources target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    target_sources(${target} PRIVATE ${srcs})
  endif()
endfunction()
