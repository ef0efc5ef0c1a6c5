# Writes a workbook of one sheet "S" (ID, NAME) with one part grown to COUNT entries:
# workbook_parts.py PATH PART COUNT, PART one of styles, sheets, relations, fonts, texts,
# hyperlinks, wholesheet (one hyperlink over the whole sheet, COUNT unused), comments, titles
# (the sheet list of one name in a package of as many parts). Used by
# bench/oversized_inputs_bench.sh (part "parts") and by the hostile-shape tests.

# Or, for any part the reader reads (the tests take them from its own list):
#   workbook_parts.py PATH grow PART ROOT LIST ENTRY COUNT   the part (made, or its root's content
#       kept after them) holds the elements LIST ("a/b", from the root down) with COUNT entries
#       ENTRY ("e" when "-") in the last of them
#   workbook_parts.py PATH pad PART ROOT MIB [instruction]   the part holds a comment (or a
#       processing instruction) of MIB mebibytes as its root's first child

import os, sys, zipfile
if sys.argv[2] in ('grow', 'pad'):
    path, mode, target, root = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    base = path + '.base'
    os.system(' '.join([sys.executable, sys.argv[0], base, 'none', '0']))
    def write(f):
        if mode == 'grow':
            names = [n for n in sys.argv[5].split('/') if n]
            entry = '<%s/>' % (sys.argv[6] if sys.argv[6] != '-' else 'e')
            f.write(''.join('<%s>' % n for n in names).encode())
            block, left = (entry * 10000).encode(), int(sys.argv[7])
            while left >= 10000:
                f.write(block)
                left -= 10000
            f.write((entry * left).encode() + ''.join('</%s>' % n for n in reversed(names)).encode())
        else:
            pi = len(sys.argv) > 6 and sys.argv[6] == 'instruction'
            f.write(b'<?pad ' if pi else b'<!--')
            block = (b'- pad ?-' if pi else b'- comment -') * 131072
            for _ in range(int(sys.argv[5])):
                f.write(block[:1 << 20])
            f.write(b'?>' if pi else b'-->')
    with zipfile.ZipFile(base) as old, zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        names = old.namelist()
        for name in names + ([] if target in names else [target]):
            text = old.read(name).decode() if name in names else \
                '<?xml version="1.0"?><%s xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"></%s>' % (root, root)
            if name != target:
                z.writestr(name, text)
                continue
            start = text.index('>', text.index('<' + root)) + 1
            with z.open(name, 'w', force_zip64=True) as f:
                f.write(text[:start].encode())
                write(f)
                f.write(text[start:].encode())
    os.remove(base)
    sys.exit(0)
path, part, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
def grown(z, name, head, entry, tail, n):
    with z.open(name, 'w', force_zip64=True) as f:
        f.write(head.encode())
        if '{i}' in entry:
            f.write(''.join(entry.replace('{i}', str(i)) for i in range(n)).encode())
            n = 0
        block = (entry * 10000).encode()
        while n >= 10000:
            f.write(block)
            n -= 10000
        f.write((entry * n).encode() + tail.encode())
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    grown(z, 'xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="' + R + '/styles" Target="styles.xml"/>', '<Relationship Id="x" Type="' + R + '/x" Target="x.xml"/>', '</Relationships>', count if part == 'relations' else 0)
    grown(z, 'xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="' + R + '"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>', '<sheet name="T"/>', '</sheets></workbook>', count if part in ('sheets', 'titles') else 0)
    fonts = count if part == 'fonts' else 0
    grown(z, 'xl/styles.xml', '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font>' + ''.join('<font><sz val="11"/><name val="F%d"/></font>' % i for i in range(fonts)) + '</fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellXfs><xf numFmtId="0"/>', '<xf numFmtId="14"/>' if part == 'styles' else '<xf numFmtId="0" fontId="{i}" applyFont="1"/>', '</cellXfs></styleSheet>', count if part in ('styles', 'fonts') else 0)
    links = count if part == 'hyperlinks' else 0
    grown(z, 'xl/worksheets/sheet1.xml', '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="' + R + '"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>NAME</t></is></c></row><row r="2"><c r="A2"><v>1</v></c><c r="B2" t="inlineStr"><is><t>a</t></is></c></row><row r="3"><c r="A3"><v>2</v></c><c r="B3" t="inlineStr"><is><t>b</t></is></c></row></sheetData>' + ('<hyperlinks>' if links else ''), '<hyperlink ref="B2" r:id="rId{i}"/>', ('</hyperlinks>' if links else '') + ('<hyperlinks><hyperlink ref="A1:XFD1048576" r:id="rId0"/></hyperlinks>' if part == 'wholesheet' else '') + '</worksheet>', links)
    if part == 'wholesheet':
        links = 1
    if links:
        grown(z, 'xl/worksheets/_rels/sheet1.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">', '<Relationship Id="rId{i}" Type="' + R + '/hyperlink" Target="http://e.org/{i}" TargetMode="External"/>', '</Relationships>', links)
    if part == 'texts':
        grown(z, 'xl/sharedStrings.xml', '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">', '<si><t/></si>', '</sst>', count)
    if part == 'comments':
        grown(z, 'xl/comments1.xml', '<?xml version="1.0"?><comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>x</author></authors><commentList>', '<comment ref="B2" authorId="0"><text><t>c</t></text></comment>', '</commentList></comments>', count)
    for i in range(count if part == 'titles' else 0):
        z.writestr('e/%d' % i, b'')
