# Build speed: precompiled headers and unity (batched) compilation for the big
# targets. Every translation unit of this project includes Qt, QCoro and often
# nlohmann/json, whose parsing costs more than our own code; a precompiled
# header parses them once per target, a unity batch once per batch.
#
#   orvane_speed_up(target [PCH <set>] [REUSE_PCH_FROM <target>] [UNITY])
#
# Sets: CORE (Qt Core/Network, QCoro, nlohmann/json), QUICK (CORE + Qt Quick),
# TESTS (CORE + GoogleTest), DEVNODE (cpp-httplib, nlohmann/json). A target that
# names REUSE_PCH_FROM uses the other's header instead of building its own;
# both must be compiled alike (clang refuses a header built with other
# sanitizer, PIC/PIE or macro values), which holds for the test programs.
#
# A file that does not combine with the others of its target (a clash of
# file-local names) is left out of the batches with
#   set_source_files_properties(FILE PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

option(ORVANE_PCH "Precompile the Qt, QCoro, JSON and GoogleTest headers of the big targets" ON)
# Off by default: with precompiled headers it saved no measurable time here,
# it defeats ccache for a whole batch when one file changes, and file-local
# helpers of the same name in two sources break it.
option(ORVANE_UNITY_BUILD "Compile the big targets' sources in batches" OFF)
set(ORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

set(_orvane_pch_std <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <string> <utility> <vector>)
set(_orvane_pch_CORE ${_orvane_pch_std}
    <QByteArray> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl>
    <QVariant> <QNetworkAccessManager> <QNetworkReply> <QCoro/QCoroTask> <QCoro/QCoroNetworkReply>
    <QCoro/QCoroSignal> <nlohmann/json.hpp>)
set(_orvane_pch_QUICK ${_orvane_pch_CORE} <QQmlEngine> <QQuickItem> <QtQml/qqmlregistration.h>)
set(_orvane_pch_TESTS ${_orvane_pch_CORE} <QCoreApplication> <QTemporaryDir> <gtest/gtest.h>)
set(_orvane_pch_DEVNODE ${_orvane_pch_std} <httplib.h> <nlohmann/json.hpp>)

function(orvane_speed_up target)
  cmake_parse_arguments(arg "UNITY" "PCH;REUSE_PCH_FROM" "" ${ARGN})
  if(ORVANE_PCH)
    if(arg_REUSE_PCH_FROM)
      target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_PCH_FROM})
    elseif(arg_PCH)
      if(NOT DEFINED _orvane_pch_${arg_PCH})
        message(FATAL_ERROR "orvane_speed_up: no header set ${arg_PCH}")
      endif()
      target_precompile_headers(${target} PRIVATE ${_orvane_pch_${arg_PCH}})
    endif()
  endif()
  if(ORVANE_UNITY_BUILD AND arg_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH_SIZE})
  endif()
endfunction()
