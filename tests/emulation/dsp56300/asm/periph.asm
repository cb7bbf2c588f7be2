; Peripheral registers in every form the moves and bit operations reach them:
; MOVEP with registers, memory, P memory and immediates, the short pp and qq
; addresses, absolute addresses at the top of X and Y, bit tests, changes and
; jumps on them, and inside a loop. The assembler knows no qq forms (it
; writes them as pp): they are given as words.
	org	x:$10
tab	dc	$000011,$000022,$000033,$000044
	org	p:$40
start	move	#tab,r0
	move	#$30,r1
	move	#$123456,x0
	move	#$00abcd,y1
; registers to and from pp and qq
	movep	x0,x:<<$ffffc4
	movep	y1,y:<<$ffffc5
	movep	x:<<$ffffc4,b
	movep	y:<<$ffffc6,a
	dc	$04ce90		; movep a,x:<<$ffff90
	dc	$044531		; movep y:<<$ffff91,x1
	dc	$04cf32		; movep b,y:<<$ffff92
	dc	$044e97		; movep x:<<$ffff97,a
; memory, P memory and immediates to and from them
	movep	x:(r0)+,x:<<$ffffc7
	movep	x:<<$ffffc7,y:(r1)+
	movep	#$654321,x:<<$ffffc8
	movep	#$000777,y:<<$ffffc9
	movep	p:(r0)+,x:<<$ffffca
	dc	$075913		; movep x:<<$ffff93,x:(r1)+
	dc	$07a0d4		; movep y:(r0),y:<<$ffff94
	dc	$07b498,$abcdef	; movep #$abcdef,y:<<$ffff98
; absolute addresses at the peripherals
	move	x:$ffffc4,y0
	move	a1,y:$ffff99
	move	y:$ffffc5,b
	add	y0,b
; bit operations and jumps on them
	bset	#3,x:<<$ffffc4
	bclr	#4,y:<<$ffffc5
	dc	$015017		; bchg #23,x:<<$ffff90
	dc	$015160		; btst #0,y:<<$ffff91
	dc	$011527		; bset #7,x:<<$ffff95
	bset	#9,x:$ffff9b
	jset	#3,x:<<$ffffc4,set1
	move	#1,r2
set1	dc	$0192c5,clr1	; jclr #5,y:<<$ffff92,clr1
	move	#2,r3
clr1	btst	#3,x:<<$ffffc4
	jcs	set2
	move	#3,r4
set2	dc	$0196e0,set3	; jset #0,y:<<$ffff96,set3
	move	#4,r5
set3	do	#3,lp
	movep	x:<<$ffffc7,a
	add	x0,a
	movep	a,x:<<$ffffc7
lp	move	x:$ffffc7,a
done	jmp	done
