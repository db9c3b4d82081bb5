// "合并到表" pressed on the demo's 领料单 (filled in below).
