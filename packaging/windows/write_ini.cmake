# Writes the QVLauncher.ini the installer lays out: the operator's service addresses and, read
# from the file the build was given, the access key. Run at build time (cmake -P), so that the
# key is in no cache, no command line and no build log.
# -DPRIMARY=URL -DFALLBACK=URL -DDOWNLOAD=URL -DKEY_FILE=PATH (may be empty) -DOUTPUT=PATH
set(text "[Service]\r\nPrimaryListingUrl=${PRIMARY}\r\nFallbackListingUrl=${FALLBACK}\r\nDownloadUrl=${DOWNLOAD}\r\n")
if(KEY_FILE)
  file(READ "${KEY_FILE}" key)
  string(STRIP "${key}" key)
  string(LENGTH "${key}" key_length)
  # The launcher refuses a key of another form; the build says so without showing it.
  if(NOT key_length EQUAL 41)
    message(FATAL_ERROR "The access key in ${KEY_FILE} must have 41 characters")
  endif()
  string(APPEND text "AccessKey=${key}\r\n")
endif()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
