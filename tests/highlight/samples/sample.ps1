# Comment
param(
    [Parameter(Mandatory = $true)]
    [string]$Path,
    [int]$Depth = 2
)

<# block
comment #>
function Get-Items {
    [CmdletBinding()]
    param([string]$Filter = "*")
    Get-ChildItem -Path $Path -Filter $Filter -Recurse -Depth $Depth |
        Where-Object { $_.Length -gt 1KB } |
        ForEach-Object { "$($_.Name): $($_.Length)" }
}

$hash = @{ Name = 'x'; Count = 3 }
if ($hash.Count -eq 3) { Write-Host "ok" -ForegroundColor Green }
