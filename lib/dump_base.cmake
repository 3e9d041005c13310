# Dumps the default base: runs qlini on the library in LIB_DIR and writes plain.bas (and
# its transcript plain.qlg) into OUTPUT_DIR. The terminal gives no input, so an error in
# the library ends the run instead of waiting; any exit code but 0 fails the build.
#   cmake -DQLINI=... -DLIB_DIR=... -DOUTPUT_DIR=... -P dump_base.cmake
execute_process(
  COMMAND ${QLINI} -o${OUTPUT_DIR} plain make_base
  WORKING_DIRECTORY ${LIB_DIR}
  INPUT_FILE /dev/null
  RESULT_VARIABLE code
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(NOT code EQUAL 0)
  file(REMOVE ${OUTPUT_DIR}/plain.bas)
  message(FATAL_ERROR "qlini could not dump the default base (exit code ${code}):\n${said}")
endif()
