# The source folders and their floors, from the ground up. A folder's targets link, and its
# sources include, only folders of a lower floor, or of its own floor without a circle; configuring
# fails otherwise (cmake/FloorCheck.cmake), and when a folder that defines targets is not listed.
# Folders are configured in this order. A new folder is one line here; floors are numbered in tens
# so that a new one fits between two.
set(ZELVO_FLOORS
  # folder               floor
  # the platform: libraries that know nothing of the ERP
  platform/text          10
  platform/format        10
  platform/calc          10
  # the ID-card reader stand-in library
  platform/idcard        10
  platform/dataset       20
  platform/forms         20
  platform/grid          30
  platform/exchange      30
  platform/report        30
  # what client and server share
  protocol               40
  definitions            50
  # the binary server interface of the client, its print packages and module packages
  serverapi              60
  # the hand-over globals, the preview and the client's side of template design
  print                  70
  # the client, floor by floor
  client/common          80
  client/runtime         90
  client/connection      90
  client/engine          100
  client/rules           110
  # what the bill, record and MRP windows share
  client/windowparts     115
  client/edit            118
  client/mrp             118
  client/bills           120
  client/modules         130
  client/shell           130
  client/app             140
  client/packages        140
  # the design tool, a program of its own
  print/dravik           140
  # the reference application server
  server/tsql            60
  server/net             60
  server/calls           70
  server/demo            70
  server/app             80
)

# Reaches up that are known and wait for their mend, as "<from> <to>".
set(ZELVO_FLOOR_ALLOWANCES
)

# Sides that never use each other, whatever their floors.
set(ZELVO_FLOORS_APART
  "server client"
  "server print"
  "server serverapi"
)

# Test, benchmark and fuzzer folders sit above everything and are not checked.
set(ZELVO_FLOORS_EXEMPT tests bench fuzz)
