# Writes the decode record dialog's fixtures byte by byte from the record layout.
import struct, datetime
def ole(y,mo,d,h,mi,s):
    days = (datetime.date(y,mo,d) - datetime.date(1899,12,30)).days
    return days + (h*3600+mi*60+s)/86400.0
def rec(value, res, code, date, flags=0, raw=()):
    raw = list(raw) + [0]*(16-len(raw))
    b = struct.pack('<ffB3xdiB16B3x', value, res, code, date, 0, flags, *raw)
    assert len(b) == 44
    return b
T1 = ole(2023,5,6,7,8,9)
T2 = ole(2024,1,2,3,4,5)
mixed = [
    rec(90.0, 1.0, 16, T1, 1),
    rec(45.5, 1.5, 16, T1),
    rec(1.25, 0.002, 31, T1),
    rec(0.0, 0.0, 228, T2, 0, (3,10,0,15,1,2)),
    rec(0.0, 0.0, 209, T2, 0, (3,10)),
    rec(0.0, 0.0, 236, T2, 0, (0,5)),
    rec(7.0, 0.5, 0, T2),
]
open('mixed.log','wb').write(b''.join(mixed))
open('torn.log','wb').write(mixed[0] + mixed[5] + b'\x5a')
two = [rec(90.0, 1.0, 16, T1, 1), rec(123.456, 1.40625, 18, T2)]
open('text_export.log','wb').write(b''.join(two))
open('lwd228.log','wb').write(rec(0.0, 0.0, 228, T2, 0, (3,10,0,15,1,2)))
def gbk(s): return s.encode('gbk')
lines = [
    gbk('井斜').ljust(16, b' ') + b'90.000    ' + gbk('±') + b'0.5000    ' + b'2023-05-06 07:08:09' + gbk('    测斜数据') + b'\r\n',
    gbk('工具面').ljust(16, b' ') + ('%-10.3f' % struct.unpack('<f', struct.pack('<f',123.456))[0]).encode() + gbk('±') + b'0.7031    ' + b'2024-01-02 03:04:05' + b'\r\n',
]
open('text_export.expected.txt','wb').write(b''.join(lines))
