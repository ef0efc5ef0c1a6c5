#!/usr/bin/env python3
"""The include check of scripts/check-includes: clean on this tree, and on a small tree with
planted upward and sideways includes it fails naming each file, line and include."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-includes")


def run(root=None):
    args = [sys.executable, SCRIPT] + ([root] if root else [])
    return subprocess.run(args, capture_output=True, text=True, timeout=60)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckIncludes(unittest.TestCase):
    def test_this_tree_keeps_its_layers(self):
        result = run()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_a_planted_upward_or_sideways_include_fails_the_check(self):
        with tempfile.TemporaryDirectory() as root:
            # Allowed edges: downwards, within a folder, system headers, tests above all.
            write(root, "platform/text/Basics.h", "#pragma once\n#include <string>\n")
            write(root, "support/Log.h", '#pragma once\n#include "platform/text/Basics.h"\n')
            write(root, "core/records/Reader.h", '#include "support/Log.h"\n')
            write(root, "core/engine/Loop.cpp", '#include "core/records/Reader.h"\n')
            write(root, "files/Txt.h", '#include "core/engine/Loop.h"\n')
            write(root, "tests/files/Txt_test.cpp", '#include "files/Txt.h"\n#include "app/Main.h"\n')
            # Planted: tables/ reaching core/ (after a blank line, so the line number is checked),
            # database/ reaching its sibling files/, a lower core role reaching a higher one.
            write(root, "tables/TableStruct.cpp",
                  '// The table structure.\n#include "tables/TableStruct.h"\n\n'
                  '#include "core/model/TaskKinds.h"\n')
            write(root, "database/Writer.cpp",
                  '#include "database/Writer.h"\n  #  include "files/Txt.h"\n')
            write(root, "core/records/Sink.cpp", '#include "core/engine/Loop.h"\n')

            result = run(root)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            lines = result.stdout.splitlines()
            self.assertEqual(sorted(lines[:-1]), sorted([
                'tables/TableStruct.cpp:4: includes "core/model/TaskKinds.h" (core/model), '
                "which tables may not use",
                'database/Writer.cpp:2: includes "files/Txt.h" (files), which database may not use',
                'core/records/Sink.cpp:1: includes "core/engine/Loop.h" (core/engine), '
                "which core/records may not use",
            ]))
            self.assertEqual(
                lines[-1], "check-includes: 3 include(s) point up or sideways in the layers")

    def test_role_folders_of_the_spreadsheet_and_window_code_keep_their_order(self):
        with tempfile.TemporaryDirectory() as root:
            # Allowed: formats over the model, XLS over the compound file, XLSX over the XLS
            # conventions, the format list over everything; pages over the wizard engine.
            write(root, "spreadsheet/xls/Reader.cpp",
                  '#include "spreadsheet/model/Workbook.h"\n#include "spreadsheet/cfb/Streams.h"\n')
            write(root, "spreadsheet/xlsx/Reader.cpp", '#include "spreadsheet/xls/Common.h"\n')
            write(root, "spreadsheet/Formats.cpp", '#include "spreadsheet/xlsx/Reader.h"\n')
            write(root, "ui/pages/source/TxtPage.cpp",
                  '#include "ui/wizard/Wizard.h"\n#include "ui/base/Prompt.h"\n')
            write(root, "ui/main/MainForm.cpp", '#include "ui/tasks/Factory.h"\n')
            # Planted: the model reaching a format, the compound file reaching XLS, the wizard
            # engine reaching a page, one page folder reaching another.
            write(root, "spreadsheet/model/Registry.cpp", '#include "spreadsheet/xls/Biff8.h"\n')
            write(root, "spreadsheet/cfb/Layer.cpp", '#include "spreadsheet/xls/Common.h"\n')
            write(root, "ui/wizard/Wizard.cpp", '#include "ui/pages/dest/SavePage.h"\n')
            write(root, "ui/pages/dest/SavePage.cpp", '#include "ui/pages/source/TxtPage.h"\n')

            result = run(root)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(sorted(result.stdout.splitlines()[:-1]), sorted([
                'spreadsheet/model/Registry.cpp:1: includes "spreadsheet/xls/Biff8.h" '
                "(spreadsheet/xls), which spreadsheet/model may not use",
                'spreadsheet/cfb/Layer.cpp:1: includes "spreadsheet/xls/Common.h" '
                "(spreadsheet/xls), which spreadsheet/cfb may not use",
                'ui/wizard/Wizard.cpp:1: includes "ui/pages/dest/SavePage.h" (ui/pages/dest), '
                "which ui/wizard may not use",
                'ui/pages/dest/SavePage.cpp:1: includes "ui/pages/source/TxtPage.h" '
                "(ui/pages/source), which ui/pages/dest may not use",
            ]))

    def test_format_folders_of_the_file_layer_and_database_roles_keep_their_order(self):
        with tempfile.TemporaryDirectory() as root:
            # Allowed: formats over the file basics, RDF over the JSON layer, the joining modules
            # over every format; the readers and writers over a side's logon and the dialects.
            write(root, "files/text/TxtReader.cpp", '#include "files/base/BlockReader.h"\n')
            write(root, "files/rdf/JsonLdLoader.cpp",
                  '#include "files/json/JsonTools.h"\n#include "files/base/Encodings.h"\n')
            write(root, "files/Registration.cpp",
                  '#include "files/sheet/ExcelReader.h"\n#include "files/writers/SqlWriter.h"\n')
            write(root, "database/logon/Factory.cpp", '#include "database/dialects/Helper.h"\n')
            write(root, "database/readwrite/Reader.cpp",
                  '#include "database/logon/Factory.h"\n#include "database/create/Mapper.h"\n')
            write(root, "database/Registration.cpp", '#include "database/readwrite/Writer.h"\n')
            # Planted: the file basics reaching a format, one format reaching another, JSON
            # reaching RDF, a dialect reaching the logon, table creation reaching the writers.
            write(root, "files/base/FileWriter.cpp", '#include "files/text/TxtDestWriter.h"\n')
            write(root, "files/writers/HtmlWriter.cpp", '#include "files/text/TxtDestWriter.h"\n')
            write(root, "files/json/JsonReader.cpp", '#include "files/rdf/RdfLoader.h"\n')
            write(root, "database/dialects/DBFHelper.cpp", '#include "database/logon/Factory.h"\n')
            write(root, "database/create/Creator.cpp", '#include "database/readwrite/Writer.h"\n')

            result = run(root)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(sorted(result.stdout.splitlines()[:-1]), sorted([
                'files/base/FileWriter.cpp:1: includes "files/text/TxtDestWriter.h" (files/text), '
                "which files/base may not use",
                'files/writers/HtmlWriter.cpp:1: includes "files/text/TxtDestWriter.h" '
                "(files/text), which files/writers may not use",
                'files/json/JsonReader.cpp:1: includes "files/rdf/RdfLoader.h" (files/rdf), '
                "which files/json may not use",
                'database/dialects/DBFHelper.cpp:1: includes "database/logon/Factory.h" '
                "(database/logon), which database/dialects may not use",
                'database/create/Creator.cpp:1: includes "database/readwrite/Writer.h" '
                "(database/readwrite), which database/create may not use",
            ]))

    def test_removing_the_planted_include_makes_the_tree_pass(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "tables/TableStruct.cpp", '#include "core/model/TaskKinds.h"\n')
            self.assertEqual(run(root).returncode, 1)
            write(root, "tables/TableStruct.cpp", '#include "support/Log.h"\n')
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
