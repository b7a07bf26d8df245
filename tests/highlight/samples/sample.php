<?php
declare(strict_types=1);

namespace App;

use App\Models\User;

/**
 * Doc block.
 */
final class Controller extends Base implements Handler
{
    private const LIMIT = 10;

    public function show(int $id, ?string $format = null): array
    {
        $user = User::find($id) ?? throw new \RuntimeException("missing $id");
        $items = array_map(fn($x) => $x * 2, [1, 2, 3]);
        return ['user' => $user->name, 'items' => $items];
    }
}
?>
<p><?= htmlspecialchars($title) ?></p>
