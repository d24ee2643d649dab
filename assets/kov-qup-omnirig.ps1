# KOV-QUP bridge to OmniRig: one request line in, one reply line out.
param([int]$Rig = 1)
$ErrorActionPreference = 'Stop'
function Say([string]$s) { [Console]::Out.WriteLine(($s -replace '[\r\n]+', ' ')); [Console]::Out.Flush() }
try { $omni = New-Object -ComObject 'OmniRig.OmniRigX' }
catch { Say ('ERR ' + $_.Exception.Message); exit 1 }
if ($Rig -eq 2) { $r = $omni.Rig2 } else { $r = $omni.Rig1 }
Say ('OK ' + $r.RigType)
while ($null -ne ($line = [Console]::In.ReadLine())) {
  if ($line -eq 'q') { break }
  $p = $line.Split(' ')
  $a = if ($p.Length -gt 1) { $p[1] } else { '' }
  try {
    switch -CaseSensitive ($p[0]) {
      'g' {
        $f = $r.Freq
        if ($f -eq 0) { $f = $r.FreqA }
        Say ('S ' + $r.Status + ' ' + $f + ' ' + $r.Mode + ' ' + $r.StatusStr)
      }
      'p' { Say ('P ' + $r.Tx) }
      'f' { $r.SetSimplexMode([int]$a); Say 'OK' }
      'm' { $r.Mode = [int]$a; Say 'OK' }
      't' { if ($a -eq '1') { $r.Tx = 0x00400000 } else { $r.Tx = 0x00200000 }; Say 'OK' }
      's' {
        $rx = $r.FreqA
        if ($rx -eq 0) { $rx = $r.Freq }
        $r.SetSplitMode($rx, [int]$a); Say 'OK'
      }
      'x' { $r.Split = 0x00010000; Say 'OK' }
      default { Say 'ERR comando' }
    }
  } catch { Say ('ERR ' + $_.Exception.Message) }
}
