# Gives every C++ target in the tree the shared precompiled header (cmake/precompiled.hpp).
# Builds on two cores spend most of their time parsing the same GTK and JSON headers.
option(QUILLHAVEN_PCH "Use a precompiled header for the common includes" ON)

function(quillhaven_precompile_tree dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(sources ${t} SOURCES)
      if(sources MATCHES "\\.cpp(;|$)")
        target_precompile_headers(${t} PRIVATE
          "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/precompiled.hpp>")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quillhaven_precompile_tree("${sub}")
  endforeach()
endfunction()

if(QUILLHAVEN_PCH)
  quillhaven_precompile_tree("${PROJECT_SOURCE_DIR}")
endif()
