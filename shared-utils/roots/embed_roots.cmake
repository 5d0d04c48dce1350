# Writes the certificate blocks of a PEM bundle into a C++ source file, one string literal per
# certificate (each literal stays below the 64 KiB that compilers must accept).
#   cmake -DINPUT=<bundle.pem> -DOUTPUT=<file.cc> -P embed_roots.cmake
file(READ "${INPUT}" bundle)
# Base64 holds no "-", so each match is exactly one block.
string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" blocks "${bundle}")
list(LENGTH blocks count)
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT} holds no certificate")
endif()
set(out "// Generated at build time from ${INPUT}; do not edit.\n")
string(APPEND out "#include \"shared-utils/roots/bundle.h\"\n\n")
string(APPEND out "namespace trevalon::roots {\n\n")
string(APPEND out "const std::string_view kBundleCertificates[] = {\n")
foreach(block IN LISTS blocks)
  string(REPLACE "\r" "" block "${block}")
  string(APPEND out "R\"pem(${block}\n)pem\",\n")
endforeach()
string(APPEND out "};\n\n")
string(APPEND out "const std::size_t kBundleCertificateCount = ${count};\n\n")
string(APPEND out "}  // namespace trevalon::roots\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
