# Precompiled headers for the sanitizer build, whose compile time is mostly spent parsing Qt,
# GoogleTest and standard library headers again in every source file. Each kind of target
# shares one precompiled header, made by a target of its own with the same compile flags:
#   LOGIC            a folder's logic library (-O1, the standard library only)
#   LIBRARY          a folder's window library (-O1, Qt)
#   TEST_QT          a Qt test program (-O0)
#   TEST             a test program without Qt (-O0), GoogleTest only
# The test header holds no Qt Test header: Qt6::Test defines QT_TESTCASE_BUILDDIR and
# QT_TESTCASE_SOURCEDIR per target and its headers read them.
# The release build has none, so that it still checks that every file includes what it uses.
option(PELORIN_PCH "Precompiled headers (default: in the sanitizer build)" ${PELORIN_SANITIZE})

set(PELORIN_PCH_STD
  <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <limits> <map> <memory> <optional> <span> <string> <string_view> <utility>
  <vector>)
set(PELORIN_PCH_QT
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QContextMenuEvent> <QCoreApplication>
  <QDebug> <QDialog> <QElapsedTimer> <QFont> <QFontMetrics> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMenuBar>
  <QMetaObject> <QMouseEvent> <QObject> <QPainter> <QPainterPath> <QPixmap> <QPointer>
  <QPrinter> <QProcess> <QPushButton> <QRadioButton> <QScrollBar> <QString> <QTabBar>
  <QTableView> <QTableWidget> <QTimer> <QVBoxLayout> <QWidget>)
set(PELORIN_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# pelorin_precompile(<target> LOGIC|LIBRARY|TEST_QT|TEST)
function(pelorin_precompile target kind)
  if(NOT PELORIN_PCH)
    return()
  endif()
  if(kind STREQUAL "LOGIC")
    set(pch pelorin_pch_std)
    set(libs "")
    set(headers ${PELORIN_PCH_STD})
  elseif(kind STREQUAL "LIBRARY")
    set(pch pelorin_pch_qt)
    set(libs ${PELORIN_QT_LIBS})
    set(headers ${PELORIN_PCH_STD} ${PELORIN_PCH_QT})
  elseif(kind STREQUAL "TEST_QT")
    set(pch pelorin_pch_test_qt)
    set(libs ${PELORIN_QT_LIBS} GTest::gtest GTest::gmock)
    set(headers ${PELORIN_PCH_STD} ${PELORIN_PCH_QT} ${PELORIN_PCH_GTEST})
  else()
    set(pch pelorin_pch_test)
    set(libs GTest::gtest GTest::gmock)
    set(headers ${PELORIN_PCH_STD} ${PELORIN_PCH_GTEST})
  endif()
  if(NOT TARGET ${pch})
    # The first target of a kind lends its own compile options (the tests' -O0) to the header's
    # target; GCC refuses a header made with other options, which -Winvalid-pch and -Werror report.
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(${pch} PRIVATE ${libs})
    target_compile_options(${pch} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    target_precompile_headers(${pch} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()
