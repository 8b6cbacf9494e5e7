# The layers, lowest first, and the folders under src/ that make each: the one
# place the order is written. The build makes a static library of each layer
# that links only the layers below it (CMakeLists.txt), and the layer check
# (tests/style/check_layers.cmake) fails on an include that runs up a layer or
# across to another folder of the same layer. The programs' layer has no
# library of its own: ravo-monitor and ravo-cli are built from it.
set(RAVO_LAYERS
  common:common
  readings:readings
  screen:screen
  frames:frames
  decoders:decoders
  presentation:presentation,profile,config
  receiver:receiver
  capture:capture
  ports:serial,sim
  outputs:registry,mqtt,history,influx
  http:http
  session:session
  programs:app,cli)

# The folders of layer NAME, as a list, in OUT.
function(ravo_layer_folders name out)
  foreach(entry ${RAVO_LAYERS})
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 layer)
    if(layer STREQUAL name)
      list(GET pair 1 folders)
      string(REPLACE "," ";" folders ${folders})
      set(${out} ${folders} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no layer named ${name} in cmake/Layers.cmake")
endfunction()
