# The source folders and their floors, from the ground up. A folder's targets link, and its
# sources include, only folders of a lower floor, or of its own floor without a circle; configuring
# fails otherwise (cmake/FloorCheck.cmake), and when a folder that defines targets is not listed.
# Folders are configured in this order. A new folder is one line here.
set(ZELVO_FLOORS
  # folder               floor
  # the platform: libraries that know nothing of the ERP
  platform/text          1
  platform/format        1
  platform/calc          1
  # the ID-card reader stand-in library
  platform/idcard        1
  platform/dataset       2
  platform/forms         2
  platform/grid          3
  platform/exchange      3
  platform/report        3
  # what client and server share
  protocol               4
  definitions            5
  # the binary server interface of the client, its print packages and module packages
  serverapi              6
  # the hand-over globals, the preview and the client's side of template design
  print                  7
  # the client, floor by floor
  client/common          8
  client/runtime         9
  client/connection      9
  client/engine          10
  client/rules           11
  client/bills           12
  client/modules         13
  client/shell           13
  client/app             14
  client/packages        14
  # the design tool, a program of its own
  print/dravik           14
  # the reference application server
  server/tsql            6
  server/net             6
  server/calls           7
  server/demo            7
  server/app             8
)

# Reaches up that are known and wait for their mend, as "<from> <to>".
set(ZELVO_FLOOR_ALLOWANCES
  # The bill window opens the module pick, the record copy and the display settings of the list
  # windows, and reads the main window (UMain.h); the list windows open the bill window: a circle
  # until hooks that the application registers carry the bill window's reach up.
  "client/bills client/modules"
  "client/bills client/shell"
)

# Sides that never use each other, whatever their floors.
set(ZELVO_FLOORS_APART
  "server client"
  "server print"
  "server serverapi"
)

# Test, benchmark and fuzzer folders sit above everything and are not checked.
set(ZELVO_FLOORS_EXEMPT tests bench fuzz)
