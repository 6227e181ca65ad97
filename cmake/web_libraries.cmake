# The page's build: the libraries built from the native ones' Debian sources by
# scripts/web-libraries.sh into OROGENA_WEB_LIBRARIES (headers beside them), as imported
# targets web_z, web_png, web_meshoptimizer, web_tinygltf and web_OpenEXR (with Iex,
# IlmThread and Imath; its headers under include/OpenEXR and include/Imath) for every
# folder: landexport links them all, the map reader (maps/map_image) libpng, the float maps
# (maps/map_exr) OpenEXR.
if(NOT OROGENA_WEB_LIBRARIES)
  message(FATAL_ERROR "the page's build needs OROGENA_WEB_LIBRARIES (scripts/web-libraries.sh)")
endif()
foreach(name z png meshoptimizer tinygltf Imath Iex IlmThread OpenEXR)
  add_library(web_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(web_${name} PROPERTIES IMPORTED_LOCATION ${OROGENA_WEB_LIBRARIES}/lib/lib${name}.a
    INTERFACE_INCLUDE_DIRECTORIES ${OROGENA_WEB_LIBRARIES}/include)
endforeach()
set_target_properties(web_png PROPERTIES INTERFACE_LINK_LIBRARIES web_z)
set_target_properties(web_tinygltf PROPERTIES INTERFACE_COMPILE_DEFINITIONS
  "TINYGLTF_NO_STB_IMAGE;TINYGLTF_NO_STB_IMAGE_WRITE")
# OpenEXR's libraries, each on those it calls.
set_target_properties(web_OpenEXR PROPERTIES INTERFACE_LINK_LIBRARIES "web_IlmThread;web_Iex;web_Imath;web_z"
  INTERFACE_INCLUDE_DIRECTORIES "${OROGENA_WEB_LIBRARIES}/include/OpenEXR;${OROGENA_WEB_LIBRARIES}/include/Imath")
set_target_properties(web_IlmThread PROPERTIES INTERFACE_LINK_LIBRARIES web_Iex)
