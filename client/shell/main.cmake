# The main window and everything that lives in it: menu and module bar,
# the open-window registry, the worker threads, notices, the message window,
# the system menu and shut-down, self-update, users and groups.
add_library(zelvo_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProcessorCount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoticeLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VKMessageThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkerThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Favourites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFMYSeting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroupUserStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UNewUser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UGuRight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UUserOption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ugroupuser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMain.h
  ${CMAKE_CURRENT_LIST_DIR}/PumpMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaitGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainCreate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainShow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainGridOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainShutdown.cpp
)
# The pictures the image indexes fall back to (drawn by scripts/make-shell-icons.py).
qt_add_resources(zelvo_shell shell_icons
  PREFIX "/shell"
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/icons/folder.png ${CMAKE_CURRENT_LIST_DIR}/icons/exit.png
        ${CMAKE_CURRENT_LIST_DIR}/icons/query.png ${CMAKE_CURRENT_LIST_DIR}/icons/item.png
        ${CMAKE_CURRENT_LIST_DIR}/icons/users.png ${CMAKE_CURRENT_LIST_DIR}/icons/font.png
        ${CMAKE_CURRENT_LIST_DIR}/icons/job0.png ${CMAKE_CURRENT_LIST_DIR}/icons/job1.png
        ${CMAKE_CURRENT_LIST_DIR}/icons/job2.png ${CMAKE_CURRENT_LIST_DIR}/icons/program.png)
zelvo_include_root(zelvo_shell)
target_link_libraries(zelvo_shell PUBLIC zelvo_proxy zelvo_login zelvo_password zelvo_startconfig zelvo_protocol
                      zelvo_serverapi zelvo_context zelvo_common zelvo_runtime zelvo_classdesigner vk_forms vk_dataset vk_text Qt6::Widgets OpenSSL::Crypto)
