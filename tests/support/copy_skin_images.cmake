# cmake -DFROM=<bin>/skin -DTO=<build>/tests/skin -P copy_skin_images.cmake
# The skin's images beside the test programs, where the layouts the tests copy there look for
# them. The layouts themselves stay the tests' own: the "xml" folder is left out.
file(COPY ${FROM}/ DESTINATION ${TO} PATTERN "xml" EXCLUDE)
