#!/usr/bin/env python3
# Writes a file of one hostile shape: hostile_shapes.py SHAPE PATH. A workbook has one sheet
# "Sheet1" with the header row ID, V; the shape lies in or after its second row. A CSV or JSON
# file has the columns ID and V but for the shape. Used by the tests and bench/.
import sys, zipfile, zlib
shape, path = sys.argv[1], sys.argv[2]
MIB = 1 << 20
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
types = 'application/vnd.openxmlformats-officedocument.spreadsheetml'
head = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData><row r="1">'
        '<c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>V</t></is></c>'
        '</row>' % ns).encode()
def repeat(f, piece, count):
    block = piece * max(1, MIB // len(piece))
    done = 0
    while done + len(block) <= count:
        f.write(block); done += len(block)
    f.write((piece * (count - done))[:count - done] if count > done else b'')
def book(sheet, shared=None):
    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9)
    sst = '<Override PartName="/xl/sharedStrings.xml" ContentType="%s.sharedStrings+xml"/>' % types
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="%s.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="%s.worksheet+xml"/>%s</Types>' % (types, types, sst if shared else ''))
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>%s</Relationships>' % (rel, '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % rel if shared else ''))
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
        f.write(head)
        sheet(f)
        f.write(b'</sheetData></worksheet>')
    if shared:
        with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">' % ns).encode())
            shared(f)
            f.write(b'</sst>')
    z.close()
def row(number, cells):
    return ('<row r="%d"><c r="A%d"><v>%d</v></c>%s</row>' % (number, number, number, cells)).encode()
def inline_cell(f, ref, size):
    f.write(b'<c r="' + ref + b'" t="inlineStr"><is><t>')
    repeat(f, b'abcdefghijklmnopqrstuvw', size)
    f.write(b'</t></is></c>')
if shape == 'xlsx-comment':
    # 1 GiB of comment between two rows (half the most a part may unpack to): passed over, the
    # rows around it load.
    def sheet(f):
        f.write(row(2, '<c r="B2" t="inlineStr"><is><t>before</t></is></c>'))
        f.write(b'<!--')
        repeat(f, b'- comment -', 1024 * MIB)
        f.write(b'-->')
        f.write(row(3, '<c r="B3" t="inlineStr"><is><t>after</t></is></c>'))
    book(sheet)
elif shape == 'xlsx-attribute':
    def sheet(f):
        f.write(b'<row r="2"><c r="A2"><v>2</v></c><c r="B2" t="inlineStr" x="')
        repeat(f, b'attribute ', 1024 * MIB)
        f.write(b'"><is><t>v</t></is></c></row>')
    book(sheet)
elif shape == 'xlsx-name':
    # The header's second cell holds a name of 1 MiB.
    head = head.replace(b'<t>V</t>', b'<t>' + b'n' * MIB + b'</t>')
    book(lambda f: f.write(row(2, '<c r="B2" t="inlineStr"><is><t>v</t></is></c>')))
elif shape == 'xls-name':
    # The same in the older format, whose cells hold at most 32,767 characters: a name of 5,000,
    # the workbook written by LibreOffice.
    import os, subprocess, tempfile
    head = head.replace(b'<t>V</t>', b'<t>' + b'n' * 5000 + b'</t>')
    folder = tempfile.mkdtemp()
    final, path = path, os.path.join(folder, 'name.xlsx')
    book(lambda f: f.write(row(2, '<c r="B2" t="inlineStr"><is><t>v</t></is></c>')))
    # A profile that records a last version: its start skips LibreOffice's graphics self-tests.
    os.makedirs(folder + '/profile/user')
    with open(folder + '/profile/user/registrymodifications.xcu', 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items '
                'xmlns:oor="http://openoffice.org/2001/registry">\n'
                '<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" '
                'oor:op="fuse"><value>99.9</value></prop></item>\n</oor:items>\n')
    subprocess.run(['soffice', '-env:UserInstallation=file://' + folder + '/profile', '--headless',
                    '--convert-to', 'xls', '--outdir', folder, path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.replace(os.path.join(folder, 'name.xls'), final)
elif shape == 'xlsx-wide-row':
    # Six inline cells of 100 MiB in one row.
    def sheet(f):
        f.write(b'<row r="2"><c r="A2"><v>2</v></c>')
        for col in b'BCDEFG':
            inline_cell(f, bytes([col]) + b'2', 100 * MIB)
        f.write(b'</row>')
    book(sheet)
elif shape == 'xlsx-many-shared':
    # 200M empty shared texts no cell uses.
    book(lambda f: f.write(row(2, '<c r="B2" t="s"><v>0</v></c>')),
         lambda f: repeat(f, b'<si/>', 5 * 200 * 1000 * 1000))
elif shape == 'xlsx-huge-shared':
    # One shared text of 300 MiB that the row's cell uses.
    def shared(f):
        f.write(b'<si><t>')
        repeat(f, b'abcdefghijklmnopqrstuvw', 300 * MIB)
        f.write(b'</t></si>')
    book(lambda f: f.write(row(2, '<c r="B2" t="s"><v>0</v></c>')), shared)
elif shape in ('xlsx-cell-at-limit', 'xlsx-cell-past-limit'):
    size = 128 * MIB + (1 if shape == 'xlsx-cell-past-limit' else 0)
    def sheet(f):
        f.write(b'<row r="2"><c r="A2"><v>2</v></c>')
        inline_cell(f, b'B2', size)
        f.write(b'</row>')
    book(sheet)
elif shape == 'csv-name':
    with open(path, 'wb') as f:
        f.write(b'ID,')
        repeat(f, b'n', 100 * MIB)
        f.write(b'\n2,v\n')
elif shape == 'json-name':
    with open(path, 'wb') as f:
        f.write(b'[{"ID":2,"')
        repeat(f, b'n', 100 * MIB)
        f.write(b'":"v"}]\n')
elif shape == 'json-escapes':
    # 300 MiB of escapes of one character of two bytes: a value of 100 MiB.
    with open(path, 'wb') as f:
        f.write(b'[{"ID":2,"V":"')
        repeat(f, b'\\u00e9', 300 * MIB)
        f.write(b'"}]\n')
else:
    sys.exit('unknown shape ' + shape)
