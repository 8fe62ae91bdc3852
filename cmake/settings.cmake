# Build settings: brand, keys, guards and URLs. Packagers change them here or
# with -D on the command line; the code reads them from one generated header.
set(TARNLO_BRAND_CODE "TOLV" CACHE STRING "Brand code (4 characters)")
set(TARNLO_PARTNER_BRAND_CODE "SEVR" CACHE STRING "Partner brand code that accepts every device")
set(TARNLO_BRAND_TABLE "TOLV=http://update.tolve.example/Update/TOLV.txt" CACHE STRING
    "Brand table: CODE=URL entries separated by ';'")
set(TARNLO_JIELI_TOOL_URL "http://update.tolve.example/Update/jl_flash.zip" CACHE STRING "Jieli tool archive URL")
set(TARNLO_PROVINCE_MAP_HOST "update.tolve.example" CACHE STRING "Province map host")
set(TARNLO_PROVINCE_MAP_PATH "/Update/privince_bg.png" CACHE STRING "Province map path")
# The map comes over plain HTTP, so its size and the pictures the decoder takes
# are bounded: the map fills a 956 x 790 window, and 16 Mpx (48 MiB at 24 bits)
# still leaves room for a map drawn at four times that size.
set(TARNLO_PROVINCE_MAP_MAX_BYTES "8388608" CACHE STRING "Largest province map download, in bytes")
# Downloads: a server that goes silent or drips is given up. Connecting, or a
# transfer that moves fewer than LOW_SPEED_BYTES a second averaged over
# STALL_MS, fails; so does a whole transfer that takes longer than
# DEADLINE_BASE_MS plus one second per DEADLINE_BYTES_PER_SECOND of its size.
set(TARNLO_HTTP_STALL_MS "30000" CACHE STRING "Milliseconds a download may stall (below the low speed) before it fails")
set(TARNLO_HTTP_LOW_SPEED_BYTES "1024" CACHE STRING "Bytes per second below which a download counts as stalled")
set(TARNLO_HTTP_DEADLINE_BASE_MS "60000" CACHE STRING "Milliseconds every download may take, whatever its size")
set(TARNLO_HTTP_DEADLINE_BYTES_PER_SECOND "8192" CACHE STRING
    "Slowest average rate a download's total time limit allows for its size, in bytes per second")
# What one archive extraction may write (the package entry of a downloaded zip,
# a tool bundle): well above any real package, far below a zip bomb's fill.
set(TARNLO_UNPACK_MAX_BYTES "536870912" CACHE STRING "Most bytes one archive extraction writes")
# A backup holds what an update overwrites (or a device's whole memory), a
# few MiB to tens of MiB; this bounds what a backup file may make Tarnlo read.
set(TARNLO_BACKUP_MAX_BYTES "268435456" CACHE STRING "Largest backup file read or written, in bytes")
# What the program keeps by itself: the newest backups of each device (taken
# before each write by the desktop program) and the newest packages fetched
# through the online index, each within a size bound (the newest always stays).
set(TARNLO_BACKUPS_KEPT "3" CACHE STRING "Backups kept per device by the desktop program")
set(TARNLO_BACKUPS_MAX_BYTES "268435456" CACHE STRING "Bytes the kept backups of one device may take")
set(TARNLO_PACKAGES_KEPT "3" CACHE STRING "Downloaded packages kept by version")
set(TARNLO_PACKAGES_MAX_BYTES "536870912" CACHE STRING "Bytes the kept packages may take")
set(TARNLO_IMAGE_MAX_SIDE "8192" CACHE STRING "Widest and tallest picture the PNG decoder takes, in pixels")
set(TARNLO_IMAGE_MAX_PIXELS "16777216" CACHE STRING "Most pixels (width x height) the PNG decoder takes")
set(TARNLO_JIELI_CHIP_KEY "D5141452395E54793B24D2DC94A2A4F0B592A33E67CC1C18D845CB59FDC6F8CA3786AF57" CACHE STRING
    "Jieli chip key text (72 hex characters)")
set(TARNLO_TRAILER_KEY "0xB0,0x15,0x8C,0x04,0x88,0x5D,0x80,0x6C" CACHE STRING "8-byte trailer key")
set(TARNLO_TEA_KEY "0xFA73178A,0x8D566A10,0x263CE05A,0xD402B55F" CACHE STRING "128-bit TEA key, k[0]..k[3]")
set(TARNLO_ROLL_START_KEY "0x53AB4F3C" CACHE STRING "Rolling XOR start key")
set(TARNLO_HID_GUARD1 "0x2A63F636" CACHE STRING "HID guard word 1")
set(TARNLO_HID_GUARD2 "0x069F6A4D" CACHE STRING "HID guard word 2")
set(TARNLO_DISK_GUARD "0x9E,0xA2,0x71,0x09,0x1E" CACHE STRING "5-byte disk command guard")
set(TARNLO_MODE_SWITCH_TRIGGER "TLV2HID" CACHE STRING "Mode-switch trigger text")
set(TARNLO_BLOCK_ORDER "6,7,4,2,3,1,0,5" CACHE STRING "Point block scramble byte order")
set(TARNLO_BLOCK_MASK "0xCE,0x9E,0xAA,0xCB,0xAD,0x71,0x19,0x18" CACHE STRING "Point block scramble mask")
set(TARNLO_BLOCK_ROTL_A "25" CACHE STRING "Point block scramble: left rotation of the first half")
set(TARNLO_BLOCK_ROTR_B "8" CACHE STRING "Point block scramble: right rotation of the second half")
set(TARNLO_JIELI_LAUNCHER "" CACHE STRING "Launcher for the Jieli tool (empty: wine for .exe when present)")
set(TARNLO_DASHCAM_LAUNCHER "" CACHE STRING
    "Launcher for the dashcam tool and its window helper (empty: wine for .exe when present)")
set(TARNLO_JIELI_TOOL_SHA256 "" CACHE STRING
    "SHA-256 of isd_download.exe, 64 hex characters (empty: a fetched tool is never run)")
set(TARNLO_JIELI_LOADER_SHA256 "" CACHE STRING
    "SHA-256 of br21loader.bin, 64 hex characters (empty: a fetched tool is never run)")
set(TARNLO_DASHCAM_TOOL_SHA256 "" CACHE STRING
    "SHA-256 of the dashcam tool bundle's program, 64 hex characters (empty: a fetched bundle is never run)")

# The brand table becomes an initializer list of {code, url} pairs.
set(_rows "")
set(TARNLO_BRAND_TABLE_COUNT 0)
foreach(row IN LISTS TARNLO_BRAND_TABLE)
  math(EXPR TARNLO_BRAND_TABLE_COUNT "${TARNLO_BRAND_TABLE_COUNT} + 1")
  string(REPLACE "=" ";" _kv "${row}")
  list(GET _kv 0 _code)
  list(GET _kv 1 _url)
  string(APPEND _rows "    {\"${_code}\", \"${_url}\"},\n")
endforeach()
set(TARNLO_BRAND_TABLE_ROWS "${_rows}")

set(TARNLO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnlo_settings.h.in ${TARNLO_GENERATED_DIR}/tarnlo_settings.h @ONLY)
